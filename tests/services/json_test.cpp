/*
 * Tests how CjJsonCpp turns its four keyed maps (texts, text arrays, child objects and object
 * arrays) into compact UTF-8 JSON. A table of cases fills a fresh object, and ToString's output is
 * compared byte for byte. A derived class then checks that ToWString goes through the overridable
 * ToString. The cases fix four rules: an object without members prints null, keys from all maps
 * are merged in byte order, a child object wins over a text with the same key, and an empty text
 * array adds nothing.
 */
#include "services/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(CjJsonCpp, WritesCompactUtf8InKeyOrder) {
    struct Case {
        const char* name;
        std::function<void(CjJsonCpp&)> fill;
        std::string json;
    } cases[] = {
        {"no members", [](CjJsonCpp&) {}, "null"},
        {"keys sorted",
         [](CjJsonCpp& j) {
             // b is inserted before a, yet a is printed first.
             j.texts[L"b"] = L"2";
             j.texts[L"a"] = L"1";
         },
         R"({"a":"1","b":"2"})"},
        {"Chinese and quotes", [](CjJsonCpp& j) { j.texts[L"t"] = L"压缩\"完成\""; },
         "{\"t\":\"\xE5\x8E\x8B\xE7\xBC\xA9\\\"\xE5\xAE\x8C\xE6\x88\x90\\\"\"}"},
        {"control characters and backslash", [](CjJsonCpp& j) { j.texts[L"t"] = L"a\nb\tc\\d"; },
         R"({"t":"a\nb\tc\\d"})"},
        {"text cut at NUL", [](CjJsonCpp& j) { j.texts[L"t"] = std::wstring(L"ab\0cd", 5); }, R"({"t":"ab"})"},
        {"text array",
         [](CjJsonCpp& j) {
             j.textArrays[L"arr"] = {L"x", L"y"};
         },
         R"({"arr":["x","y"]})"},
        {"empty text array adds nothing", [](CjJsonCpp& j) { j.textArrays[L"arr"] = {}; }, "null"},
        {"nested object", [](CjJsonCpp& j) { j.childObjects[L"c"].texts[L"k"] = L"v"; }, R"({"c":{"k":"v"}})"},
        {"nested object without members",
         [](CjJsonCpp& j) {
             j.texts[L"a"] = L"1";
             // operator[] alone creates an empty child. It is still printed, as null, rather than
             // left out.
             j.childObjects[L"c"];
         },
         R"({"a":"1","c":null})"},
        {"object array",
         [](CjJsonCpp& j) {
             CjJsonCpp one;
             one.texts[L"k"] = L"v";
             one.textArrays[L"n"] = {L"1"};
             // The default-constructed element prints as null inside the array.
             j.objectArrays[L"list"] = {one, CjJsonCpp()};
         },
         R"({"list":[{"k":"v","n":["1"]},null]})"},
        {"members of all maps sorted together",
         [](CjJsonCpp& j) {
             // Each key comes from a different map, and the output interleaves them as if they
             // came from one sorted map.
             j.objectArrays[L"d"] = {CjJsonCpp()};
             j.texts[L"b"] = L"t";
             j.childObjects[L"a"].texts[L"x"] = L"y";
             j.textArrays[L"c"] = {L"z"};
         },
         R"({"a":{"x":"y"},"b":"t","c":["z"],"d":[null]})"},
        {"a child object overwrites a text of the same key",
         [](CjJsonCpp& j) {
             j.texts[L"k"] = L"text";
             // The same key is in texts and in childObjects, and only the child object is printed.
             j.childObjects[L"k"].texts[L"x"] = L"y";
         },
         R"({"k":{"x":"y"}})"},
        {"order of UTF-8 bytes, not of insertion",
         [](CjJsonCpp& j) {
             // é is the two UTF-8 bytes C3 A9. C3 is above every ASCII byte, so é sorts last, and
             // Z (5A) sorts before z (7A).
             j.texts[L"\u00e9"] = L"1";
             j.texts[L"z"] = L"2";
             j.texts[L"Z"] = L"3";
         },
         "{\"Z\":\"3\",\"z\":\"2\",\"\xC3\xA9\":\"1\"}"},
    };
    for (const auto& c : cases) {
        CjJsonCpp j;
        c.fill(j);
        EXPECT_EQ(j.ToString(), c.json) << c.name;
    }
}

// Adds a member when serialised, as the usage-event record does.
class Stamped : public CjJsonCpp {
public:
    // Adds the member first and then delegates, so the base serialiser sees it like any other
    // text.
    std::string ToString() override {
        texts[L"stamp"] = L"图";
        return CjJsonCpp::ToString();
    }
};

TEST(CjJsonCpp, WideTextIncludesWhatADerivedClassAdds) {
    Stamped s;
    s.texts[L"a"] = L"\"1\"";
    // The stamp member appears, which shows ToWString dispatched to the override. The quotes
    // inside the value stay escaped in the wide result.
    EXPECT_EQ(s.ToWString(), L"{\"a\":\"\\\"1\\\"\",\"stamp\":\"图\"}");
}

}  // namespace
