/*
 * Converts the four member maps into a jsoncpp value tree, UTF-8 encoding every key and text, and
 * writes that tree with jsoncpp's stream writer; ToWString converts the written UTF-8 back to wide
 * text. Nested objects convert through the same ToJsonValue recursively.
 */
#include "services/json.h"

#include <json/writer.h>

#include <sstream>

#include "services/text.h"

namespace {

// Wide text to UTF-8, up to its first NUL.
std::string ToUtf8(const std::wstring& text) {
    std::string out;
    // Copying through c_str cuts at the first NUL, so L"ab\0c" becomes "ab".
    WideToUtf8(std::wstring(text.c_str()), out);
    return out;
}

}  // namespace

Json::Value CjJsonCpp::ToJsonValue() const {
    Json::Value root;
    for (const auto& [key, text] : texts) root[ToUtf8(key)] = ToUtf8(text);
    for (const auto& [key, items] : textArrays) {
        // An empty list writes nothing, so its key is absent rather than [].
        if (items.empty()) continue;
        Json::Value array(Json::arrayValue);
        for (const auto& item : items) array.append(ToUtf8(item));
        root[ToUtf8(key)] = array;
    }
    for (const auto& [key, child] : childObjects) root[ToUtf8(key)] = child.ToJsonValue();
    for (const auto& [key, objects] : objectArrays) {
        if (objects.empty()) continue;
        Json::Value array(Json::arrayValue);
        for (const auto& object : objects) array.append(object.ToJsonValue());
        root[ToUtf8(key)] = array;
    }
    return root;
}

std::string CjJsonCpp::ToString() {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::ostringstream out;
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(ToJsonValue(), &out);
    return out.str();
}

std::wstring CjJsonCpp::ToWString() {
    std::wstring out;
    Utf8ToWide(ToString(), out);
    return out;
}
