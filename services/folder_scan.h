#pragma once
// Turns a dropped or picked path into files: a file stands for itself, a folder for every
// file below it.
#include <string>
#include <vector>

// Appends the path when it names a file, or every file below it when it names a folder
// (depth first, each folder's entries in name order, one trailing '/' of the path dropped).
// Links to folders are followed, but every folder is listed once, so a link that leads back
// into the tree ends there. Nothing for a null path or one that does not exist.
void CollectFilesRecursive(const wchar_t* path, std::vector<std::wstring>& files);
