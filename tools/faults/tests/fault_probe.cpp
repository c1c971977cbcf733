// A probe for the fault injector's tests: makes the file calls its
// arguments name, one after another, and prints each call's result as
// "call ok" or "call ERRNO-NAME". Descriptor calls work on the last descriptor
// opened (or duplicated).
//   open:P  creat:P  stat:P  lstat:P  unlink:P  remove:P  readdir:P
//   rename:A:B  link:A:B  read  pread  write  pwrite  fsync  ftruncate
//   fstat  lock  flock  dup  close  exec (this probe again, with the
//   arguments after it)
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a script of file calls given as command-line words: main takes them in order, splits each
// into a call name and operands, makes the call, and prints one line naming the outcome. The
// current descriptor is the only state carried between words, so an open, creat or dup decides
// what later descriptor calls act on. A failing call is reported and the run goes on; an unknown
// word ends it.
const char* ErrnoName(int e) {
    switch (e) {
        case EIO: return "EIO";
        case ENOTCONN: return "ENOTCONN";
        case ESTALE: return "ESTALE";
        case ENOLCK: return "ENOLCK";
        case ENOSPC: return "ENOSPC";
        case ENOENT: return "ENOENT";
        case EEXIST: return "EEXIST";
        default: return "other";
    }
}

// The text after "name:" split at the colons.
std::vector<std::string> Operands(const std::string& word) {
    std::vector<std::string> parts;
    std::size_t at = word.find(':');
    while (at != std::string::npos) {
        const std::size_t next = word.find(':', at + 1);
        // A count of npos takes the rest of the word. For "rename:A:B" the colons are at 6 and 8,
        // so the first pass pushes "A" and the second "B"; a word without a colon gives no
        // operands.
        parts.push_back(word.substr(at + 1, next == std::string::npos ? next : next - at - 1));
        at = next;
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    int fd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::string call = word.substr(0, word.find(':'));
        const auto args = Operands(word);
        const char* a = args.size() > 0 ? args[0].c_str() : "";
        const char* b = args.size() > 1 ? args[1].c_str() : "";
        char buffer[16] = "";
        struct stat st;
        long result = 0;
        // readdir returns null both at the end and on error, and leaves errno alone at the end, so
        // errno must start at zero for the check after the loop to tell them apart.
        errno = 0;
        if (call == "open") {
            result = open(a, O_RDWR);
            // A failed open keeps the previous descriptor current.
            if (result >= 0) fd = static_cast<int>(result);
        } else if (call == "creat") {
            // O_RDWR, unlike creat()'s write-only mode, lets later read words work on the new
            // file.
            result = open(a, O_RDWR | O_CREAT | O_TRUNC, 0644);
            if (result >= 0) fd = static_cast<int>(result);
        } else if (call == "stat") {
            result = stat(a, &st);
        } else if (call == "lstat") {
            result = lstat(a, &st);
        } else if (call == "unlink") {
            result = unlink(a);
        } else if (call == "remove") {
            result = std::remove(a);
        } else if (call == "readdir") {
            DIR* dir = opendir(a);
            result = dir == nullptr ? -1 : 0;
            while (dir != nullptr && readdir(dir) != nullptr) ++result;
            if (dir != nullptr && errno != 0) result = -1;
            if (dir != nullptr) closedir(dir);
        } else if (call == "rename") {
            result = rename(a, b);
        } else if (call == "link") {
            result = link(a, b);
        } else if (call == "read") {
            result = read(fd, buffer, sizeof buffer);
        } else if (call == "pread") {
            result = pread(fd, buffer, sizeof buffer, 0);
        } else if (call == "write") {
            result = write(fd, "w", 1);
        } else if (call == "pwrite") {
            result = pwrite(fd, "p", 1, 0);
        } else if (call == "fsync") {
            result = fsync(fd);
        } else if (call == "ftruncate") {
            result = ftruncate(fd, 0);
        } else if (call == "fstat") {
            result = fstat(fd, &st);
        } else if (call == "lock") {
            // Zeroing matters: open file description locks require l_pid to be 0. The lock covers
            // byte 0 only, and F_OFD_SETLK fails at once on a conflict, whereas the flock word
            // waits.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_len = 1;
            result = fcntl(fd, F_OFD_SETLK, &lock);
        } else if (call == "flock") {
            result = flock(fd, LOCK_EX);
        } else if (call == "dup") {
            result = dup(fd);
            // The older descriptor stays open, so a following close ends only the duplicate.
            if (result >= 0) fd = static_cast<int>(result);
        } else if (call == "close") {
            result = close(fd);
        } else if (call == "exec") {
            std::fflush(stdout);
            // The tail of argv becomes the new argument list: "probe open:x exec stat:y" restarts
            // as "probe stat:y". The new run starts with no current descriptor.
            argv[i] = argv[0];
            execv("/proc/self/exe", argv + i);
            // Reached only when execv fails, since success does not return.
            result = -1;
        } else {
            std::fprintf(stderr, "fault_probe: unknown call %s\n", word.c_str());
            return 2;
        }
        std::printf("%s %s\n", call.c_str(), result < 0 ? ErrnoName(errno) : "ok");
        std::fflush(stdout);
    }
    // Failed calls still exit with 0; they show only in the printed lines.
    return 0;
}
