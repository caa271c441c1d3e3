#pragma once
// Profile-file functions: the INI reading and writing the settings classes build on.
//
// Format: "[section]" lines open sections, "key=value" lines hold values. Sections and keys
// match without regard to case; keys and values are trimmed of blanks, and a value wrapped in
// one pair of quotes loses them. Files may be UTF-16LE with a byte-order mark (FF FE), UTF-8
// with or without one, or UTF-16BE with its mark. A write keeps the file's encoding, its other
// lines and their order; a file that is empty or missing is written as UTF-16LE with FF FE.
// Writes replace the file atomically (a temporary file in the same folder, then rename); a
// file without its owner's write permission is never replaced.
// Calls from several threads are serialised.
#include <string>

namespace pressa::os {

// Reads the value of `key` in `section` of the file at `path` (UTF-8 path). Answers the number
// of characters of the value; `out` receives the whole value, or `def` when the key, the
// section or the file is missing (then the answer is def's length).
size_t GetPrivateProfileString(const std::wstring& section, const std::wstring& key, const std::wstring& def,
                               std::wstring& out, const std::string& path);

// Stores `value` under `key` in `section`, adding the section and key when missing;
// a null value removes the key. Refuses (false) a section, key or value holding a control
// character, a section holding ']', an empty key, or a key holding '=' or starting with '[' —
// any of them would change other entries of the file. False when the file cannot be written.
bool WritePrivateProfileString(const std::wstring& section, const std::wstring& key, const wchar_t* value,
                               const std::string& path);

}  // namespace pressa::os
