/*
 * Derives each category's MIME types in two passes over the glob and kind tables. The first pass
 * gathers every candidate type per category and records, per type, which categories reached it and
 * whether through an extension naming that type alone. The second pass keeps a type for a category
 * unless another category has the sole claim.
 */
#include "app/launcher/category_mime_types.h"

#include <algorithm>

#include "services/text.h"

using pressa::shellext::kFirstKind;
using pressa::shellext::kLastKind;

namespace pressa::launcher {

std::vector<std::string> CategoryExtensions(CompressKind kind) {
    std::vector<std::string> extensions;
    for (const std::wstring& ext : pressa::shellext::ExtensionList(kind))
        if (pressa::shellext::CategoryOfPath(L"x." + ext) == kind) extensions.push_back(WStringToUtf8(ext));
    return extensions;
}

std::string CategoryFileKind(CompressKind kind) {
    using namespace pressa::shellext;
    // Pdf shares the office-document kind with Word, and Gif shares the generic image kind with
    // Image.
    switch (kind) {
        case kKindWord:
        case kKindPdf:
            return "x-office-document";
        case kKindExcel:
            return "x-office-spreadsheet";
        case kKindPowerPoint:
            return "x-office-presentation";
        case kKindGif:
        case kKindImage:
            return "image-x-generic";
        case kKindVideo:
            return "video-x-generic";
        case kKindAudio:
            return "audio-x-generic";
        default:
            return {};
    }
}

std::map<CompressKind, std::vector<std::string>> CategoryMimeTypes(const MimeGlobs& globs, const MimeKinds& kinds) {
    struct Claim {
        CompressKind kind;
        bool alone;  // the extension names this type and no other
    };
    std::map<CompressKind, std::vector<std::string>> candidates;
    std::map<std::string, std::vector<Claim>> claims;
    for (CompressKind kind = kFirstKind; kind <= kLastKind; ++kind) {
        std::vector<std::string>& types = candidates[kind];
        for (const std::string& ext : CategoryExtensions(kind)) {
            const std::vector<std::string> named = globs.TypesOfExtension(ext);
            for (const std::string& type : named) {
                // A type of another file kind is skipped before it leaves any claim.
                if (kinds.KindOf(type) != CategoryFileKind(kind)) continue;
                // The claim is sole when the extension names this one type only.
                claims[type].push_back({kind, named.size() == 1});
                // Each type is listed once, at its first extension, keeping extension order.
                if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
            }
        }
    }
    auto keeps = [&](CompressKind kind, const std::string& type) {
        bool mineAlone = false, otherAlone = false;
        for (const Claim& claim : claims[type]) {
            if (claim.kind == kind) mineAlone = mineAlone || claim.alone;
            else otherAlone = otherAlone || claim.alone;
        }
        // Take "mp2" naming audio and video types, and "mpg" naming video/mpeg only: Audio reaches
        // video/mpeg without a sole claim while Video has one, so Audio drops it and Video keeps
        // it; without any sole claim both keep it.
        return mineAlone || !otherAlone;
    };
    std::map<CompressKind, std::vector<std::string>> result;
    // Every kind from the first pass gets an entry, empty when all its types were dropped.
    for (auto& [kind, types] : candidates) {
        std::vector<std::string>& kept = result[kind];
        for (const std::string& type : types)
            if (keeps(kind, type)) kept.push_back(type);
    }
    return result;
}

}  // namespace pressa::launcher
