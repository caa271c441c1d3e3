#pragma once
// Builds a JSON object from wide texts and writes it as compact UTF-8. Values are texts,
// arrays of texts, nested objects and arrays of objects; an object without members is
// written as null. Members come out sorted by their UTF-8 keys, not in insertion order.
#include <json/value.h>

#include <map>
#include <string>
#include <vector>

class CjJsonCpp {
public:
    CjJsonCpp() = default;
    CjJsonCpp(const CjJsonCpp&) = default;
    CjJsonCpp& operator=(const CjJsonCpp&) = default;
    virtual ~CjJsonCpp() = default;

    // The UTF-8 JSON text of the object; derived classes add members here first.
    virtual std::string ToString();
    // ToString (a derived class's included) as wide text.
    std::wstring ToWString();
    // The object as a value tree: null when it has no members.
    Json::Value ToJsonValue() const;

    // Filled directly by users. Where two maps hold the same key, the later one in this
    // order of writing wins: texts, text arrays, child objects, object arrays.
    std::map<std::wstring, CjJsonCpp> childObjects;
    std::map<std::wstring, std::wstring> texts;
    std::map<std::wstring, std::vector<std::wstring>> textArrays;
    std::map<std::wstring, std::vector<CjJsonCpp>> objectArrays;
};
