#pragma once
// Small file-system services of the engine: reading whole files, listing and
// creating folders, deleting, starting programs and opening web addresses.
// Paths use "/"; names read from game data may use "\" (see PathBuilder::Build).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Array.h"
#include "TString.h"

namespace Orvel {

using StringList = Array<StringDynA*, DeletePolicy_Delete>;

// The largest file ReadFile accepts unless a caller asks for less: nothing the
// program reads comes near it, and a bigger file is damage or a mistake.
constexpr size_t kMaxReadSize = size_t(512) << 20;

// File kind from the first three characters after the last "." of a name,
// compared without case: 1 png, 2 dds, 3 pcx, 4 jpg/jpe, 5 pdf, 6 mp3, 7 ogg,
// 8 mod, 9 wav, 10 rss, 11 mp4/m4v, 12 pfx, 13 vox, 14 gmf, 15 obj; 0 otherwise.
int FileKind(const char* name);

// Reads the whole file root + name (PathBuilder roots; RootNone uses the name
// as it is). On success `out` holds exactly the file's bytes. A missing or
// unreadable file, an empty one, a short read, anything but a regular file,
// or a file larger than maxSize gives false and an empty `out`.
bool ReadFile(const char* name, int root, std::vector<uint8_t>& out, size_t maxSize = kMaxReadSize);
// The same for a path that is already complete.
bool ReadFilePath(const char* path, std::vector<uint8_t>& out, size_t maxSize = kMaxReadSize);
// The same with the reason of a failure in words for the person who named the
// file ("cannot open", "is larger than N MB", "cannot read").
bool ReadFileExplained(const char* path, std::vector<uint8_t>& out, size_t maxSize, StringDynA& error);
// Why ReadFilePath(path, ..., maxSize) failed, in words that follow the file's
// name: "it is larger than 1 MiB", "it is empty", "it is a folder", or the
// system's reason ("No such file or directory", "Permission denied").
void DescribeReadFailure(const char* path, size_t maxSize, StringDynA& why);

// Empties `list`, then adds every file of the folder in the system's listing
// order: folder + "/" + name (no "/" added when the folder ends in "/" or "\")
// when fullPaths, else the bare name. Sub-folders are not listed; with
// recursive they are entered depth first. Symbolic links to folders are never
// entered (no loops) and recursion stops at kMaxListDepth levels.
// Returns false when the folder cannot be opened.
constexpr int kMaxListDepth = 32;
bool ListFolder(const char* folder, StringList& list, bool fullPaths, bool recursive);
// Why a folder cannot be listed: the system's error number (EACCES, ENOENT,
// ENOTDIR, ...), 0 when it can.
int FolderError(const char* folder);

// Creates every missing folder of the folder part of path (the text before its
// last "/" or "\"; "\" counts as "/"). Relative paths are relative to the
// current folder. Returns whether that folder exists afterwards; callers that
// only need a best effort may ignore it.
bool CreateFolderFor(const char* path);

bool FileReadable(const char* path);
// Size from the file status, or -1 when there is no such file.
int64_t FileSize(const char* path);
// Removes a file (not a folder); true when it was removed.
bool DeleteFile(const char* path);
// Removes the folder and everything in it without running any other program.
// Symbolic links inside are removed as links, never followed; a path that is
// itself a link is refused. True when the folder is gone.
bool DeleteFolder(const char* path);
// What stands where a folder of `path` should be: the first part of the path
// (path itself included) that exists and is not a folder (a link counts by
// what it leads to; one that leads nowhere stands in the way). False when no
// part does, e.g. when the path is a folder or is missing.
bool FileInTheWay(const char* path, StringDynA& blocker);
// True when a file can really be created in the folder (tried, then removed).
bool FolderWritable(const char* folder);

// The name of the user running the program (at most 128 characters).
bool UserName(StringDynA& out);
// Full path of the running program (from /proc/self/exe); empty if unknown.
const StringDynA& ProgramFile();

// Splits a command line into arguments: blanks separate them; '...' keeps its
// text literally; "..." keeps blanks and honours \" and \\; outside quotes a
// backslash takes the next character literally. False on an unclosed quote, an
// empty line, or more than kMaxArguments arguments.
constexpr uint32_t kMaxArguments = 256;
bool SplitCommandLine(const char* commandLine, StringList& arguments);

// Starts the program named by the first argument of the command line (found
// through PATH) with the other arguments. No shell ever sees the text.
// direct: do not wait, true when it started. Otherwise wait, true when it
// exited with code 0. An empty or malformed command line gives false.
bool RunProgram(const char* commandLine, bool direct);

// Only http:// and https:// addresses without blanks or control characters.
bool IsWebAddress(const char* address);
// Opens the address in the user's web browser (xdg-open, the address as one
// argument). Anything but a web address is refused; returns whether started.
bool OpenUrl(const char* address);

// What WriteFileAtomic does when a file is at path already.
enum class ExistingFile {
    Replace,  // the new file takes its place (the old one's permissions kept)
    Keep,     // the old file stays and the write fails (errno EEXIST)
};

// The one way the program writes a file: to path + ".tmp<pid>" first, flushed
// to disk, then renamed over path, so readers see the old file or the new one,
// never a part. On any failure it returns false with errno saying why, removes
// its temporary file and leaves the old file as it was. Temporary files of
// earlier writes that were cut short are removed first (RemoveStaleTempFiles).
// Whether WriteFileAtomic waits until the file is on the disk.
enum class Flush {
    ToDisk,  // the data and the rename survive a power cut
    No,      // for files the program checks when it reads them and makes again
             // when they are cut short (the pictures converted from DATA):
             // hundreds of them are written at once
};

bool WriteFileAtomic(const char* path, const void* data, size_t n, ExistingFile existing = ExistingFile::Replace,
                     Flush flush = Flush::ToDisk);
// WriteFileAtomic after making the missing folders of path; on failure
// `error` reads "cannot write '<path>': <the system's reason>".
bool SaveFileAtomic(const char* path, const void* data, size_t n, StringDynA& error);

// Whether WriteFileAtomic of n bytes to path can succeed now: path is a
// regular file or missing, and a temporary file of n bytes can be written
// beside it and made durable (a folder that is a file, read-only or full
// fails here). The temporary file is removed again; on failure `why` says
// what stood in the way.
bool CanWriteFileAtomic(const char* path, size_t n, StringDynA& why);

// Removes what interrupted WriteFileAtomic calls left beside path: regular
// files named exactly path + ".tmp<pid>" (the pid in decimal, as written)
// whose process no longer runs (kill(pid, 0) says ESRCH). A file of a process
// that runs, or that belongs to another user, is kept. Returns how many were
// removed.
int RemoveStaleTempFiles(const char* path);
// The same for every file of a folder: regular files named "<name>.tmp<pid>"
// of processes that are gone. With `olderNames`, also the names an earlier
// version of the picture writer made ("<name>.tmp" and six letters or digits
// from mkstemp), which name no process: only for a folder that nothing but
// this program writes into. Returns how many were removed.
int RemoveStaleTempFilesIn(const char* folder, bool olderNames = false);

// Renames the file at path to path + "." + tag + "-YYYYMMDD-HHMMSS" (local
// time `when`), adding "-2", "-3", ... while that name is taken: an existing
// file is never replaced. On success newPath holds the new name.
bool MoveAside(const char* path, const char* tag, int64_t when, StringDynA& newPath);

}  // namespace Orvel
