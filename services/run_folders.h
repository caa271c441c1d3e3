#pragma once
// The output folders one run created, so that a run without any success leaves no empty
// folder behind:
//
//     CRunFolders folders;                       // one per run, shared by its workers
//     if (int err = folders.Create(outputFolder)) fail(FailureTextOfErrno(err, FileSide::Output));
//     ...
//     if (successCount == 0) folders.RemoveCreatedIfEmpty();
//
// Only folders this object made are removed, deepest first, and each only while it is empty;
// a folder that existed before the run is never touched.
#include <mutex>
#include <string>
#include <vector>

namespace pressa::services {

class CRunFolders {
public:
    // Creates every missing level of the folder and remembers the levels made here. 0 when
    // the folder is a directory afterwards, else the errno (EEXIST: a file holds the name).
    int Create(const std::wstring& folder);
    // Removes the remembered folders that are still empty, deepest first, and forgets them all.
    void RemoveCreatedIfEmpty();
    // Forgets the remembered folders (a new run begins).
    void Forget();
    std::vector<std::string> Created() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> created_;  // in the order made: parents before children
};

}  // namespace pressa::services
