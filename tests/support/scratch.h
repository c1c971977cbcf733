// Test helpers: scratch directories, working-directory and environment
// guards, whole-file reads and writes. Header only, so a test that uses them
// links nothing beyond its own module.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDir {
  public:
    ScratchDir() {
        char tmpl[] = "/tmp/suite-test-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (made != nullptr) path_ = made;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // False when the directory could not be made.
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // The host path of name inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Changes the working directory for the guard's lifetime.
class CurrentDir {
  public:
    explicit CurrentDir(const std::string& dir) {
        char* old = getcwd(nullptr, 0);
        if (old != nullptr) {
            old_ = old;
            free(old);
        }
        ok_ = chdir(dir.c_str()) == 0;
    }
    ~CurrentDir() {
        if (!old_.empty() && chdir(old_.c_str()) != 0) std::perror("chdir back");
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;
    bool ok() const { return ok_; }

  private:
    std::string old_;
    bool ok_ = false;
};

// Sets (or, with nullptr, removes) an environment variable and puts the old
// value back at the end.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Writes bytes to a host file, replacing it. False on any failure.
inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The whole content of a host file, or nullopt when it cannot be read.
inline std::optional<std::string> ReadBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return bytes;
}

inline bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace testsupport
