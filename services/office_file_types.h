#pragma once
// Which files the Word, Excel and PowerPoint pages accept: the Open XML formats only, by
// extension in any case.
#include <string>

// Extension "docx".
bool IsWordFile(const std::wstring& path);
// Extension "xlsx".
bool IsExcelFile(const std::wstring& path);
// Extension "pptx".
bool IsPowerPointFile(const std::wstring& path);
