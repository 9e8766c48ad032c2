/*
 * Wraps POSIX calls into the engine's file services: size-bounded whole-file reads, folder
 * listing, creation and removal, launching programs and the browser, and atomic writes. ReadFile,
 * ReadFileExplained and FileData all end in ReadFilePath, which does the checks and the reading.
 * Children started without waiting go into a fixed table of 64 pids that RunProgram and OpenUrl
 * reap with WNOHANG before each launch. WriteFileAtomic writes to path + ".tmp<pid>" and renames
 * it into place, and the stale-temporary cleanup matches exactly that name pattern to find files
 * whose writer process is gone.
 */
#include "FileSystem.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PathBuilder.h"

extern char** environ;

namespace Orvel {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A '/' is added only when folder is non-empty and does not already end in '/' or '\\': "a/" + "b"
// gives "a/b", "" + "b" gives "b".
void JoinPath(StringDynA& out, const char* folder, const char* name) {
    out.Set(folder);
    if (!out.IsEmpty()) out.AppendCharUnlessLastIn('/', "/\\");
    out.Append(name);
}

// Reads past the first byte only while the name has not ended, so "..x" and ".x" do not match.
bool IsDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Children started without waiting; collected later so they do not linger as
// zombies while the program runs.
constexpr int kMaxPendingChildren = 64;
pid_t g_pendingChildren[kMaxPendingChildren];
int g_pendingCount = 0;

// Compacts the table in place: a pid stays only while waitpid returns 0 (still running); a reaped
// child or an error drops it.
void ReapFinishedChildren() {
    int kept = 0;
    for (int i = 0; i < g_pendingCount; ++i) {
        int status = 0;
        pid_t r = waitpid(g_pendingChildren[i], &status, WNOHANG);
        if (r == 0) g_pendingChildren[kept++] = g_pendingChildren[i];
    }
    g_pendingCount = kept;
}

// Once 64 pids are pending, further children are not recorded.
void RememberChild(pid_t pid) {
    if (g_pendingCount < kMaxPendingChildren) g_pendingChildren[g_pendingCount++] = pid;
}

// argv points into the strings of args; posix_spawnp searches PATH for argv[0] and the child gets
// this process's environment, with no shell in between.
bool Spawn(const StringList& args, pid_t& pid) {
    if (args.Count() == 0 || args[0]->IsEmpty()) return false;
    std::vector<char*> argv;
    argv.reserve(args.Count() + 1);
    for (const StringDynA* a : args) argv.push_back(const_cast<char*>(a->CStr()));
    argv.push_back(nullptr);
    // posix_spawnp reports a program that cannot be executed as an error.
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

// Appends without clearing, so recursive calls gather into one list; depth counts levels below the
// starting folder.
bool ListInto(const StringDynA& folder, StringList& list, bool fullPaths, bool recursive, int depth) {
    DIR* d = opendir(folder.CStr());
    if (!d) return false;
    StringDynA childPath;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (IsDotOrDotDot(n)) continue;
        bool realFolder = e->d_type == DT_DIR;
        bool isFolder = realFolder;
        // Without a type from readdir, or for a link, two lookups follow: the followed one decides
        // whether it counts as a folder, the unfollowed one whether it may be entered.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat target;
            if (fstatat(dirfd(d), n, &target, 0) != 0) continue;  // a dangling link is no file
            isFolder = S_ISDIR(target.st_mode);
            struct stat self;
            realFolder = fstatat(dirfd(d), n, &self, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(self.st_mode);
        }
        if (isFolder) {
            // Links to folders are not entered: they can lead back up and loop.
            if (recursive && realFolder && depth < kMaxListDepth) {
                JoinPath(childPath, folder.CStr(), n);
                // A sub-folder that cannot be opened is skipped; only the top folder's failure
                // makes the result false.
                ListInto(childPath, list, fullPaths, recursive, depth + 1);
            }
            continue;
        }
        auto entry = std::make_unique<StringDynA>();
        if (fullPaths)
            JoinPath(*entry, folder.CStr(), n);
        else
            entry->Set(n);
        list.Add(std::move(entry));
    }
    closedir(d);
    return true;
}

// Removes the folder `name` inside parentFd with all its contents; links are
// removed as links and never followed.
bool RemoveTree(int parentFd, const char* name, int depth) {
    // O_NOFOLLOW makes the open fail on a link, so a link to a folder is never descended into.
    int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // On success the stream owns fd and closedir closes it; only on failure is fd closed here.
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (IsDotOrDotDot(n)) continue;
        struct stat st;
        if (fstatat(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Nesting beyond 64 levels is left in place and reported as failure.
            if (depth >= 64 || !RemoveTree(dirfd(d), n, depth + 1)) ok = false;
        } else if (unlinkat(dirfd(d), n, 0) != 0) {
            ok = false;
        }
    }
    closedir(d);
    // The folder itself goes last; this fails if anything inside remained.
    if (unlinkat(parentFd, name, AT_REMOVEDIR) != 0) ok = false;
    return ok;
}

}  // namespace

// Only the text after the last separator is searched, so "a.b/c" has no extension. Up to three
// characters are lower-cased into a zero-padded four-byte buffer and compared in full:
// "photo.JPEG" gives "jpe" (4), while "x.pn" does not match "png".
int FileKind(const char* name) {
    if (!name) return 0;
    const char* start = name;
    for (const char* p = name; *p; ++p)
        if (IsSeparator(*p)) start = p + 1;
    const char* dot = std::strrchr(start, '.');
    if (!dot) return 0;
    char ext[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3 && dot[1 + i]; ++i) {
        char c = dot[1 + i];
        ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    static const struct {
        const char* ext;
        int kind;
    } kKinds[] = {{"png", 1},  {"dds", 2},  {"pcx", 3},  {"jpg", 4},  {"jpe", 4},  {"pdf", 5},
                  {"mp3", 6},  {"ogg", 7},  {"mod", 8},  {"wav", 9},  {"rss", 10}, {"mp4", 11},
                  {"m4v", 11}, {"pfx", 12}, {"vox", 13}, {"gmf", 14}, {"obj", 15}};
    for (const auto& k : kKinds)
        if (std::memcmp(ext, k.ext, 4) == 0) return k.kind;
    return 0;
}

bool ReadFilePath(const char* path, std::vector<uint8_t>& out, size_t maxSize) {
    // Cleared first, so every failure leaves out empty.
    out.clear();
    if (!path || !*path) return false;
    // Non-blocking open, so a named pipe in place of a file cannot stall us.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    // The checks use fstat on the opened descriptor, so they concern the very file that is read; a
    // size of 0 is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > maxSize) {
        close(fd);
        return false;
    }
    size_t size = static_cast<size_t>(st.st_size);
    out.reserve(size + 2);  // room for the terminator FileData adds
    out.resize(size);
    size_t got = 0;
    // read may return fewer bytes than asked; EINTR retries, while 0 or another error ends the
    // loop and the size check below turns it into failure.
    while (got < size) {
        ssize_t r = read(fd, out.data() + got, size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(fd);
    if (got != size) {
        out.clear();
        return false;
    }
    return true;
}

// Repeats ReadFilePath's checks in the same order, through stat on the path, so the first failing
// one names the reason; when all pass, only the open or a short read is left.
void DescribeReadFailure(const char* path, size_t maxSize, StringDynA& why) {
    struct stat st;
    if (!path || !*path) {
        why.Set("no file is named");
    } else if (stat(path, &st) != 0) {
        why.Set(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        why.Set(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a plain file");
    } else if (st.st_size <= 0) {
        why.Set("it is empty");
    } else if (static_cast<uint64_t>(st.st_size) > maxSize) {
        // MiB is used only for whole mebibytes: kMaxReadSize reads "512 MiB", while 1500000 reads
        // "1500000 bytes".
        if (maxSize >= (size_t(1) << 20) && (maxSize & ((size_t(1) << 20) - 1)) == 0)
            why.Format("it is larger than %llu MiB", static_cast<unsigned long long>(maxSize >> 20));
        else
            why.Format("it is larger than %llu bytes", static_cast<unsigned long long>(maxSize));
    } else {
        const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            why.Set(std::strerror(errno));
        } else {
            close(fd);
            why.Set("it could not be read to the end");
        }
    }
}

bool ReadFileExplained(const char* path, std::vector<uint8_t>& out, size_t maxSize, StringDynA& error) {
    out.clear();
    error.Clear();
    // stat comes first so the message can say whether the file is missing or too big; ReadFilePath
    // then checks the opened file again.
    const int64_t size = FileSize(path);
    if (size < 0) {
        error.Format("cannot open '%s'", path);
        return false;
    }
    if (static_cast<uint64_t>(size) > maxSize) {
        error.Format("'%s' is larger than %u MB", path, static_cast<unsigned>(maxSize >> 20));
        return false;
    }
    if (!ReadFilePath(path, out, maxSize)) {
        error.Format("cannot read '%s' (empty, not a file, or unreadable)", path);
        return false;
    }
    return true;
}

bool ReadFile(const char* name, int root, std::vector<uint8_t>& out, size_t maxSize) {
    StringDynA path(PathBuilder::Instance().Build(name, root));
    return ReadFilePath(path.CStr(), out, maxSize);
}

// A null or empty name reports ENOENT; EIO is returned when opendir fails without setting errno.
int FolderError(const char* folder) {
    if (!folder || !*folder) return ENOENT;
    DIR* d = opendir(folder);
    if (!d) return errno != 0 ? errno : EIO;
    closedir(d);
    return 0;
}

bool ListFolder(const char* folder, StringList& list, bool fullPaths, bool recursive) {
    // Cleared before the checks, so a null or empty folder gives false and an empty list.
    list.Clear();
    if (!folder || !*folder) return false;
    return ListInto(StringDynA(folder), list, fullPaths, recursive, 0);
}

// Works on a copy with '\\' turned into '/', drops the last component, then creates each prefix
// ending at a '/' from left to right: "a/b/c.txt" makes "a", then "a/b".
bool CreateFolderFor(const char* path) {
    if (!path) return false;
    StringDynA folder(path);
    char* p = folder.Data();
    if (!p) return true;
    for (unsigned i = 0; i < folder.Length(); ++i)
        if (p[i] == '\\') p[i] = '/';
    if (!folder.CutAtLast('/')) return true;  // no folder part: the current folder
    if (folder.IsEmpty()) return true;        // the file system's root
    p = folder.Data();
    unsigned n = folder.Length();
    // Starting at 1 keeps a leading '/' from being a cut point: "/x/y" creates "/x", then "/x/y".
    for (unsigned i = 1; i <= n; ++i) {
        if (i < n && p[i] != '/') continue;
        if (p[i - 1] == '/') continue;  // doubled separators
        char saved = p[i];
        p[i] = 0;
        mkdir(p, 0755);  // an existing folder is fine; other failures show below
        p[i] = saved;
    }
    struct stat st;
    // Success is judged by the final state only, so a folder made meanwhile by another process
    // also counts.
    return stat(folder.CStr(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Tests each prefix of path ending at a '/' or at the end, shortest first: for "a/b/c" with "a" a
// folder and "a/b" a plain file, blocker becomes "a/b".
bool FileInTheWay(const char* path, StringDynA& blocker) {
    blocker.Clear();
    if (!path || !*path) return false;
    StringDynA part(path);
    char* p = part.Data();
    const unsigned n = part.Length();
    for (unsigned i = 1; i <= n; ++i) {
        if (i < n && p[i] != '/') continue;
        if (p[i - 1] == '/') continue;  // doubled separators, or a trailing one
        const char saved = p[i];
        p[i] = 0;
        struct stat st;
        const bool there = stat(p, &st) == 0;
        // lstat runs only when stat fails, telling a dangling link (present, leads nowhere) from a
        // missing name.
        const bool entry = there || lstat(p, &st) == 0;
        if (entry && (!there || !S_ISDIR(st.st_mode))) {
            blocker.Set(p);
            return true;
        }
        p[i] = saved;
        if (!entry) return false;  // nothing further down exists
    }
    return false;
}

bool FileReadable(const char* path) { return path && *path && access(path, R_OK) == 0; }

int64_t FileSize(const char* path) {
    struct stat st;
    // stat follows links, so the size is that of the target.
    if (!path || stat(path, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool DeleteFile(const char* path) { return path && *path && unlink(path) == 0; }

bool DeleteFolder(const char* path) {
    if (!path) return false;
    StringDynA folder(path);
    // A trailing "/" would make the system follow a link at the last step.
    while (folder.Length() > 1 && folder.EndsWith("/")) folder.RemoveFromEnd(1);
    // Refuses the root and any path that is or ends in "." or "..", after trimming, so "/", "///"
    // and "x/./" are never removed.
    if (folder.IsEmpty() || folder.Equals("/") || folder.Equals(".") || folder.Equals("..") || folder.EndsWith("/.") ||
        folder.EndsWith("/.."))
        return false;
    // A relative path resolves against the current folder; RemoveTree's O_NOFOLLOW refuses a path
    // that is itself a link.
    return RemoveTree(AT_FDCWD, folder.CStr(), 0);
}

// Actually creates a file with mkstemp rather than reading permission bits, so read-only mounts
// and access rules show as they apply to this process; a null or empty folder means ".".
bool FolderWritable(const char* folder) {
    StringDynA probe(folder && *folder ? folder : ".");
    probe.AppendCharUnlessLastIn('/', "/");
    probe.Append(".writable-XXXXXX");
    char* p = probe.Data();
    if (!p) return false;
    int fd = mkstemp(p);
    if (fd < 0) return false;
    close(fd);
    unlink(p);
    return true;
}

// Prefers the password entry of the effective user id, then USER, then LOGNAME; the lookup buffer
// is sysconf's size, or 16384 when that is unknown or above 1 MiB.
bool UserName(StringDynA& out) {
    out.Clear();
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufferSize <= 0 || bufferSize > (1 << 20)) bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry;
    passwd* found = nullptr;
    const char* name = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        name = found->pw_name;
    if (!name) name = std::getenv("USER");
    if (!name || !*name) name = std::getenv("LOGNAME");
    if (!name || !*name) return false;
    size_t n = std::strlen(name);
    // Longer names are cut to their first 128 bytes.
    out.Set(name, static_cast<int>(n > 128 ? 128 : n));
    return true;
}

const StringDynA& ProgramFile() {
    static StringDynA path;
    static bool resolved = false;
    // Resolved once; later calls return the cached result, an empty one included.
    if (resolved) return path;
    resolved = true;
    // readlink neither terminates nor reports truncation, so a result that fills the buffer may be
    // cut; the room then grows by 32 bytes up to 65536.
    for (unsigned room = 2048; room <= 65536; room += 32) {
        if (!path.Reserve(room)) break;
        ssize_t n = readlink("/proc/self/exe", path.Data(), room);
        if (n < 0) break;
        if (static_cast<size_t>(n) < room) {
            path.SetLength(static_cast<unsigned>(n));
            path.ReplaceAll("/./", "/");
            return path;
        }
    }
    path.Clear();
    return path;
}

bool SplitCommandLine(const char* commandLine, StringList& arguments) {
    arguments.Clear();
    if (!commandLine || std::strlen(commandLine) > 65536) return false;
    const char* p = commandLine;
    for (;;) {
        while (*p && IsBlank(*p)) ++p;
        if (!*p) break;
        auto arg = std::make_unique<StringDynA>();
        bool ok = true;
        while (ok && *p && !IsBlank(*p)) {
            if (*p == '\'') {
                ++p;
                while (*p && *p != '\'') arg->AppendChar(*p++);
                if (*p)
                    ++p;
                else
                    ok = false;
            } else if (*p == '"') {
                ++p;
                while (*p && *p != '"') {
                    // Inside double quotes a backslash escapes only '"' and '\\'; before anything
                    // else it stays as written.
                    if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
                    arg->AppendChar(*p++);
                }
                if (*p)
                    ++p;
                else
                    ok = false;
            } else if (*p == '\\' && p[1]) {
                arg->AppendChar(p[1]);
                p += 2;
            } else {
                arg->AppendChar(*p++);
            }
        }
        // Any failure discards the arguments already split, so a caller never sees a partial list.
        if (!ok || arguments.Count() >= kMaxArguments || !arguments.Add(std::move(arg))) {
            arguments.Clear();
            return false;
        }
    }
    // A line of blanks only gives no arguments and false.
    return arguments.Count() > 0;
}

bool RunProgram(const char* commandLine, bool direct) {
    ReapFinishedChildren();
    StringList args;
    if (!SplitCommandLine(commandLine, args)) return false;
    pid_t pid = 0;
    if (!Spawn(args, pid)) return false;
    if (direct) {
        RememberChild(pid);
        return true;
    }
    int status = 0;
    // Retries when a signal interrupts the wait; a non-zero exit, death by a signal or a wait
    // error all give false.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool IsWebAddress(const char* address) {
    if (!address) return false;
    size_t prefix = 0;
    if (strncasecmp(address, "http://", 7) == 0)
        prefix = 7;
    else if (strncasecmp(address, "https://", 8) == 0)
        prefix = 8;
    else
        return false;
    size_t n = std::strlen(address);
    // Something must follow the scheme, and the whole address, scheme included, must be at most
    // 4096 printable ASCII bytes without spaces.
    if (n <= prefix || n > 4096) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(address[i]);
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

// The address reaches xdg-open as one argv entry, never through a shell or SplitCommandLine, so
// quotes in it mean nothing; the child is reaped by later launches.
bool OpenUrl(const char* address) {
    ReapFinishedChildren();
    if (!IsWebAddress(address)) return false;
    StringList args;
    args.Add(std::make_unique<StringDynA>("xdg-open"));
    args.Add(std::make_unique<StringDynA>(address));
    if (args.Count() != 2) return false;
    pid_t pid = 0;
    if (!Spawn(args, pid)) return false;
    RememberChild(pid);
    return true;
}

namespace {

// The folder and the file name of a path ("." for a bare name, "/" at the top).
void SplitPath(const char* path, StringDynA& folder, StringDynA& name) {
    // Only '/' splits here: "a/b" gives "a" and "b", "/b" gives "/" and "b", "b" gives "." and
    // "b", "a/" an empty name.
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        folder.Set(".");
        name.Set(path);
        return;
    }
    if (slash == path)
        folder.Set("/");
    else
        folder.Set(path, static_cast<int>(slash - path));
    name.Set(slash + 1);
}

// The pid of a temporary name "<base>.tmp<digits>" exactly as WriteFileAtomic
// writes it (no sign, no leading zero); 0 when the name is anything else.
long TempFilePid(const char* entry, const StringDynA& prefix) {
    // prefix is "<base>.tmp": with prefix "s.dat.tmp", "s.dat.tmp1234" gives 1234, while
    // "s.dat.tmp0123" and "s.dat.tmp12a" give 0.
    if (std::strncmp(entry, prefix.CStr(), prefix.Length()) != 0) return 0;
    const char* digits = entry + prefix.Length();
    if (digits[0] < '1' || digits[0] > '9') return 0;
    long pid = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        pid = pid * 10 + (*p - '0');
        if (pid > INT_MAX) return 0;
    }
    return pid;
}

// RENAME_NOREPLACE is tried where the headers define it, falling back only when the kernel or file
// system lacks the flag; other errors, EEXIST included, are returned.
bool RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without the flag: a hard link fails on an existing name.
    if (link(from, to) == 0) {
        // After the link both names reach the file; removing the source completes the move.
        unlink(from);
        return true;
    }
    if (errno == EEXIST) return false;
    // Nor hard links: look first (a race with another writer is possible here).
    struct stat st;
    if (lstat(to, &st) == 0) {
        // Set by hand so callers such as MoveAside see EEXIST as from the other paths.
        errno = EEXIST;
        return false;
    }
    return std::rename(from, to) == 0;
}

}  // namespace

namespace {

// Whether the process that wrote a temporary file is certainly gone: EPERM
// means it runs as someone else.
bool WriterGone(long pid) {
    // Pid 0, returned for names that do not match, and this process's own pid both count as alive;
    // signal 0 only probes.
    if (pid <= 0 || pid == static_cast<long>(getpid())) return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The six letters or digits mkstemp puts after "<name>.tmp".
bool OlderTempSuffix(const char* suffix) {
    // Exactly six ASCII letters or digits: "Ab12cd" passes, "Ab12c" and "Ab-12c" do not.
    int n = 0;
    for (; suffix[n]; ++n) {
        const char c = suffix[n];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return n == 6;
}

// Removes the entries of the folder `keep` says are leftovers, when they are
// regular files (links and folders stay).
template <typename Leftover>
int RemoveLeftovers(const char* folder, Leftover leftover) {
    // The predicate sees every name, "." and ".." included; an accepted name is unlinked only when
    // it is a regular file without following links, and only successful unlinks are counted.
    DIR* d = opendir(folder);
    if (!d) return 0;
    int removed = 0;
    while (dirent* e = readdir(d)) {
        if (!leftover(e->d_name)) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlinkat(dirfd(d), e->d_name, 0) == 0) ++removed;
    }
    closedir(d);
    return removed;
}

}  // namespace

int RemoveStaleTempFiles(const char* path) {
    if (!path || !*path) return 0;
    StringDynA folder, base;
    SplitPath(path, folder, base);
    // A path ending in '/' names no file, so nothing is searched.
    if (base.IsEmpty()) return 0;
    StringDynA prefix(base);
    prefix.Append(".tmp");
    return RemoveLeftovers(folder.CStr(),
                           [&prefix](const char* name) { return WriterGone(TempFilePid(name, prefix)); });
}

int RemoveStaleTempFilesIn(const char* folder, bool olderNames) {
    if (!folder || !*folder) return 0;
    StringDynA prefix;
    // prefix is one buffer reused for each entry. For "a.tmp.tmp42" the last ".tmp" counts, giving
    // prefix "a.tmp.tmp" and pid 42; a name starting with ".tmp" is skipped.
    return RemoveLeftovers(folder, [&prefix, olderNames](const char* name) {
        const char* tmp = std::strstr(name, ".tmp");
        // The last ".tmp" of the name, with a name before it.
        for (const char* next = tmp; next; next = std::strstr(next + 1, ".tmp")) tmp = next;
        if (!tmp || tmp == name) return false;
        prefix.Set(name, static_cast<int>(tmp - name + 4));
        if (WriterGone(TempFilePid(name, prefix))) return true;
        // Otherwise, with olderNames, a mkstemp-like suffix as in "pic.png.tmpAb12cd" also
        // qualifies.
        return olderNames && OlderTempSuffix(tmp + 4);
    });
}

// Tries "<path>.<tag>-<stamp>", then "-2" up to "-100" appended, moving on only while the name is
// taken (EEXIST); any other error stops at once.
bool MoveAside(const char* path, const char* tag, int64_t when, StringDynA& newPath) {
    newPath.Clear();
    if (!path || !*path || !tag) return false;
    const time_t t = static_cast<time_t>(when);
    struct tm local;
    if (!localtime_r(&t, &local)) return false;
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0) return false;
    StringDynA candidate;
    for (int n = 1; n <= 100; ++n) {
        candidate.Format("%s.%s-%s", path, tag, stamp);
        if (n > 1) candidate.AppendFormat("-%d", n);
        if (RenameNoReplace(path, candidate.CStr())) {
            newPath = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CanWriteFileAtomic(const char* path, size_t n, StringDynA& why) {
    why.Clear();
    if (!path || !*path) {
        why.Set("no file is named");
        return false;
    }
    struct stat st;
    // A missing path passes; stat follows links, so a link to a regular file passes too.
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        why.Set(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a plain file");
        return false;
    }
    StringDynA temp(path);
    temp.AppendFormat(".tmp%ld", static_cast<long>(getpid()));
    // A leftover with this pid would make the O_EXCL open fail, so it goes first; the probe is
    // unlinked whatever happens after the open.
    unlink(temp.CStr());
    const int fd = open(temp.CStr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why.Set(std::strerror(errno));
        return false;
    }
    static const char zeros[4096] = {};
    int error = 0;
    for (size_t written = 0; written < n && error == 0;) {
        const size_t chunk = n - written < sizeof zeros ? n - written : sizeof zeros;
        const ssize_t w = write(fd, zeros, chunk);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes is reported as ENOSPC so the loop cannot spin.
        if (w <= 0)
            error = w < 0 ? errno : ENOSPC;
        else
            written += static_cast<size_t>(w);
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    unlink(temp.CStr());
    if (error != 0) why.Set(std::strerror(error));
    return error == 0;
}

bool WriteFileAtomic(const char* path, const void* data, size_t n, ExistingFile existing, Flush flush) {
    if (!path || !*path || (n && !data)) {
        errno = EINVAL;
        return false;
    }
    // The order matters: stale temporaries are cleared, the existing file checked, the temporary
    // created exclusively, written, optionally synced and closed, renamed, then the folder
    // optionally synced.
    RemoveStaleTempFiles(path);
    mode_t mode = 0644;
    bool keepMode = false;
    struct stat old;
    if (existing == ExistingFile::Keep && lstat(path, &old) == 0) {
        errno = EEXIST;  // the quick answer; the rename below is what decides
        return false;
    }
    // stat follows links, so a link to a regular file is accepted and its target's mode copied;
    // the rename then replaces the link itself with the new file.
    if (existing == ExistingFile::Replace && stat(path, &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            // Never replace a folder or a device.
            errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        mode = old.st_mode & 07777;
        keepMode = true;
    }
    StringDynA temp(path);
    temp.AppendFormat(".tmp%ld", static_cast<long>(getpid()));
    unlink(temp.CStr());  // a leftover of an earlier run with the same process id
    // O_EXCL with O_NOFOLLOW makes the open fail rather than write through a link or into an
    // existing file.
    int fd = open(temp.CStr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return false;
    // open's mode is reduced by the umask; fchmod restores the old file's permissions exactly.
    int error = keepMode && fchmod(fd, mode) != 0 ? errno : 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (error == 0 && written < n) {
        ssize_t w = write(fd, bytes + written, n - written);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            error = w < 0 ? errno : ENOSPC;
        else
            written += static_cast<size_t>(w);
    }
    if (error == 0 && flush == Flush::ToDisk && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        const bool moved =
            existing == ExistingFile::Keep ? RenameNoReplace(temp.CStr(), path) : std::rename(temp.CStr(), path) == 0;
        if (!moved) error = errno;
    }
    if (error != 0) {
        unlink(temp.CStr());
        // Restored after unlink, which may change errno.
        errno = error;
        return false;
    }
    if (flush == Flush::No) return true;
    // Make the rename itself durable; the new file is in place either way.
    StringDynA folder(path);
    if (!folder.CutAtLast('/'))
        folder = ".";
    else if (folder.IsEmpty())
        folder = "/";
    int dirFd = open(folder.CStr(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // The folder sync's result is not checked; the new file is already in place.
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

bool SaveFileAtomic(const char* path, const void* data, size_t n, StringDynA& error) {
    error.Clear();
    if (!path || !*path) {
        error.Set("no file is named");
        return false;
    }
    // Best effort: a folder that could not be made shows up as WriteFileAtomic's errno.
    CreateFolderFor(path);
    if (WriteFileAtomic(path, data, n)) return true;
    // Copied at once so nothing called while building the message can change it first.
    const int why = errno;
    error.Format("cannot write '%s': %s", path, std::strerror(why));
    return false;
}

}  // namespace Orvel
