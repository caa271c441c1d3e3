#pragma once
// Outputs that never stand broken under a real name.
//
// An output is written under a hidden temporary name in its own output folder (the same file
// system, so the last step is a rename) and takes its final name only when it is complete:
//
//     COutputFile out;
//     if (int err = out.Begin(folder, L"photo.jpg")) return FailureTextOfErrno(err, FileSide::Output);
//     encoder.Write(out.TempPathBytes());        // libraries choose the format by ".jpg"
//     if (int err = out.Commit(OutputNaming::Underscore0)) return FailureTextOfErrno(err, FileSide::Output);
//     result.outputPath = out.FinalPath();       // photo.jpg, else photo_0.jpg, photo_1.jpg, ...
//
// The final name is chosen at the rename and never replaces a file, so a leftover of a killed
// run can never take a name. An object that goes away uncommitted deletes its temporary file.
// Every error is an errno value (0 for none); FailureTextOfErrno turns it into the user's text.
//
// Temporary names are ".pressa-<tag>-<random>.<ext>", where <tag> stands for this data folder.
// Every folder that gets one is recorded in the data folder, and RemoveOutputLeftovers, run
// once at start-up while the single-instance lock is held, removes this data folder's leftovers
// from all of them.
#include <cstddef>
#include <string>
#include <string_view>

namespace pressa::services {

// How the final name is chosen when the wanted one is taken.
enum class OutputNaming {
    Exact,          // only the wanted name; EEXIST when it is taken
    Underscore0,    // name.ext, name_0.ext, name_1.ext, ...
    Underscore1,    // name.ext, name_1.ext, ... name_65534.ext
    Parenthesized,  // name.ext, name(1).ext, name(2).ext, ...
};

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile() { Discard(); }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    COutputFile(COutputFile&& other) noexcept;
    COutputFile& operator=(COutputFile&& other) noexcept;

    // Creates an empty temporary file in `folder` (which must exist) that keeps the extension
    // of `wantedName` (a file name, no '/'). 0, or the errno of the creation. A file begun
    // before is discarded first.
    int Begin(const std::wstring& folder, const std::wstring& wantedName);
    int BeginBytes(std::string folder, std::string wantedName);

    // Renames the temporary file to the first free name of the rule, each candidate shortened
    // to fit NAME_MAX. 0, or an errno: ENOENT when the folder or the file has vanished,
    // EEXIST when the rule found no free name; the temporary file is then deleted.
    int Commit(OutputNaming naming);
    // Deletes an uncommitted temporary file; nothing after a commit.
    void Discard();

    bool Active() const { return !temp_.empty(); }
    bool Committed() const { return !final_.empty(); }
    // The temporary file (empty before Begin and after Commit or Discard).
    std::wstring TempPath() const;
    const std::string& TempPathBytes() const { return temp_; }
    // The final name after a successful commit, else empty.
    std::wstring FinalPath() const;
    const std::string& FinalPathBytes() const { return final_; }

private:
    std::string folder_;  // ends in '/'
    std::string wanted_;  // the wanted file name
    std::string temp_;
    std::string final_;
};

// ---- names ----------------------------------------------------------------------------------
// Longest name a folder entry may have, in bytes.
inline constexpr size_t kNameMaxBytes = 255;
// stem + suffix + ext (ext with its dot, or empty), the stem cut at a character boundary of
// its UTF-8 bytes so that the whole fits NAME_MAX. A stem that would lose everything keeps at
// least its first character.
std::string FitNameMax(std::string_view stem, std::string_view suffix, std::string_view ext);
// The n-th candidate of a rule for the wanted file name, fitted to NAME_MAX: n = 0 is the
// wanted name itself; empty past the rule's last candidate.
std::string OutputNameCandidate(std::string_view wantedName, OutputNaming naming, long long n);

// ---- leftovers ------------------------------------------------------------------------------
// The tag that marks this data folder's temporary names (hex digits of a hash of its path).
std::string OutputTempTag();
// The prefix of this data folder's temporary names, ".pressa-<tag>-".
std::string OutputTempPrefix();
// True for a file name that is some data folder's temporary output name.
bool IsOutputTempName(std::string_view name);

struct LeftoverReport {
    int files = 0;    // temporary files removed
    int folders = 0;  // recorded folders visited
};
// Start-up clean-up of earlier runs of this data folder: its temporary names in every
// recorded output folder (regular files only, links never followed), and what is left in the
// data folder's temp/, tempOffice/ and module-*/cache/ folders, but for the selection lists in
// temp/ that launchers handed over less than a day ago. Folders that are gone or
// hold nothing of ours any more are dropped from the record. Call it only while no run of
// this data folder is alive (the single-instance lock is held).
LeftoverReport RemoveOutputLeftovers();

// ---- checks ---------------------------------------------------------------------------------
// Whether a new file can be made in the folder: 0, or the errno of the try (ENOENT for a
// missing folder, EACCES or EROFS for one that cannot be written, ENOSPC, ...). The probe
// file is removed again.
int ProbeFolderTakesFiles(const std::wstring& folder);
// Whether the source can be read: 0, or the errno (ENOENT when it is gone, EISDIR, EACCES).
int ProbeSourceReadable(const std::wstring& path);
// Whether the volume of the path has no block left for this user: after a writer failed
// without saying why, this tells a full disk.
bool VolumeIsFull(const std::wstring& path);

}  // namespace pressa::services
