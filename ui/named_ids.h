#pragma once
// The table of element names: every name the program's layouts give, with its numeric id,
// which start-up hands to the kit (an element with a name and no id of its own takes it).
// The build makes the table from the layouts listed in resources/index.xml, with the ids of
// resources/named_ids.xml; code refers to elements through the name constants of
// "ui/named_ids_names.h" (pressa::ui::name::btn_back), which point into the table.
#include <cstdint>
#include <string_view>

namespace SOUI {
class SApplication;
}

namespace pressa::ui {

// UTF-16 units of a name field: the name, then zeros to the end (at least one).
inline constexpr int kNameFieldUnits = 52;
// Entry 0 marks the start.
inline constexpr const wchar_t* kNameStartMarker = L"_name_start";
inline constexpr int kNameStartId = 65535;
// Names without an id in the layouts are numbered from here in table order.
inline constexpr int kFirstAssignedId = 65536;

struct NamedIdEntry {
    wchar_t name[kNameFieldUnits];
    std::int32_t id;
};

// Entry 0 is the start marker; the names follow in ascending order of their code units.
extern const NamedIdEntry kNamedIdTable[];
extern const int kNamedIdCount;
// The name constants in table order (each points at its entry's name field).
extern const wchar_t* const kNameConstants[];
extern const int kNameConstantCount;

// The id of an element name; 0 when no layout gives that name.
int NamedId(std::wstring_view name);
// Hands the whole table, start marker included, to the kit.
void RegisterNamedIds(SOUI::SApplication& app);

}  // namespace pressa::ui
