/*
 * Stages results in temporary files and renames them onto their final names at the end. The
 * constructor checks the folder, the name lengths and the targets without changing the disk; open
 * makes folders and files, the caller writes through file(), and commit closes, checks again and
 * renames. Until a commit succeeds, destroying the StagedOutput undoes what open did, with each
 * StagedFile removing its own temporary file.
 */
#include "tools/render/StagedOutput.h"

#include "tools/render/RenderOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>

namespace render {

namespace {

namespace fs = std::filesystem;

// A name already taken is someone else's file: another one is tried.
constexpr int attempts = 8;
constexpr mode_t newFileMode = 0666; // less the umask, as for any new file
constexpr long usualNameMax = 255;

// Random, so that nobody can lay a link in the way beforehand, and short, so that it fits
// wherever the final name does.
std::string temporaryName() {
    static std::mt19937_64 generator{std::random_device{}()};
    // A 64-bit number has at most 13 digits in base 36, so 16 places are enough and the whole name
    // stays within 34 bytes.
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), generator(), 36).ptr;
    return ".pumo-render-" + std::string(digits.data(), end) + ".partial";
}

std::string joined(const std::vector<fs::path>& paths) {
    std::string text;
    for (const fs::path& path : paths) {
        text.append(text.empty() ? "" : ", ").append(path.string());
    }
    return text.empty() ? "none" : text;
}

// The folder itself, or the nearest one above it that exists: where its names will live.
fs::path nearestExisting(fs::path dir) {
    std::error_code error;
    // If only a exists, a/b/c gives a. A relative path of which nothing exists ends up empty and
    // becomes the current folder, and a root has no relative part, which ends the loop.
    while (!dir.empty() && !fs::exists(dir, error) && dir.has_relative_path()) {
        dir = dir.parent_path();
    }
    return dir.empty() ? fs::path(".") : dir;
}

long nameMaxIn(const fs::path& dir) {
    const long limit = ::pathconf(nearestExisting(dir).c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both for no limit and for a failure; the usual limit then applies.
    return limit > 0 ? limit : usualNameMax;
}

void requireUsableFolder(const fs::path& dir) {
    std::error_code error;
    // Looked at first because exists follows links: a link to nothing would pass below as a folder
    // yet to be made.
    if (fs::is_symlink(fs::symlink_status(dir, error)) && !fs::exists(fs::status(dir, error))) {
        throw UsageError("--out " + dir.string() + " is a link to " + fs::read_symlink(dir, error).string() +
                         ", which does not exist");
    }
    if (fs::exists(dir, error) && !fs::is_directory(dir, error)) {
        throw UsageError("--out " + dir.string() + " is not a folder");
    }
}

void requireFits(const std::string& name, long nameMax) {
    // Counted in bytes, so a letter such as é counts as two in UTF-8.
    if (static_cast<long>(name.size()) > nameMax) {
        throw UsageError(name + ": a name of " + std::to_string(name.size()) +
                         " bytes, and a file name here has at most " + std::to_string(nameMax));
    }
}

int createExclusively(const fs::path& path) {
    // O_EXCL: a name that exists, a link included, is never opened.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
}

} // namespace

StagedFile::StagedFile(fs::path temporary, fs::path target, int descriptor)
    : temporary_(std::move(temporary)), target_(std::move(target)), descriptor_(descriptor) {}

// The source is left with descriptor -1 and marked as placed, so its destructor neither closes nor
// removes what now belongs to the new object.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : temporary_(std::move(other.temporary_)), target_(std::move(other.target_)),
      descriptor_(std::exchange(other.descriptor_, -1)), placed_(std::exchange(other.placed_, true)) {}

StagedFile::~StagedFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    if (!placed_) {
        ::unlink(temporary_.c_str());
    }
}

void StagedFile::write(std::span<const unsigned char> bytes) const {
    while (!bytes.empty()) {
        // A write may take only part: if 600 of 1000 bytes go, the next round starts at the 601st.
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, or the loop might never end.
        if (written <= 0) {
            throw std::runtime_error("cannot write " + target_.string() + ": " + std::strerror(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void StagedFile::close() {
    // Given up before closing, so that the destructor cannot close the same number again, even
    // when this throws. A second call does nothing.
    const int descriptor = std::exchange(descriptor_, -1);
    // Closing can be the first to report a failed write, so unlike in the destructor the result
    // matters.
    if (descriptor >= 0 && ::close(descriptor) != 0) {
        throw std::runtime_error("cannot finish " + target_.string() + ": " + std::strerror(errno));
    }
}

StagedOutput::StagedOutput(fs::path dir, std::vector<std::string> names, const std::vector<fs::path>& inputs)
    : dir_(std::move(dir)), names_(std::move(names)), inputs_(identify(inputs)) {
    requireUsableFolder(dir_);
    const long nameMax = nameMaxIn(dir_);
    for (const std::string& name : names_) {
        requireFits(name, nameMax);
    }
    for (const std::string& name : names_) {
        requireReplaceable(dir_ / name);
    }
}

StagedOutput::~StagedOutput() {
    abandon();
}

void StagedOutput::abandon() noexcept {
    // Has to be asked before the files, and their marks with them, are cleared.
    const bool anyPlaced =
        std::any_of(files_.begin(), files_.end(), [](const StagedFile& file) { return file.placed_; });
    files_.clear(); // removes the temporary files
    if (!anyPlaced) {
        std::error_code ignored;
        // Deepest first, so a/b is gone before a is tried.
        for (const fs::path& made : madeDirs_) {
            fs::remove(made, ignored); // only while empty: nobody else's files go
        }
    }
    madeDirs_.clear();
}

std::vector<StagedOutput::Input> StagedOutput::identify(const std::vector<fs::path>& inputs) {
    std::vector<Input> identified;
    for (const fs::path& input : inputs) {
        struct stat status {};
        // stat follows links, so a link and its target get the same id. An input that cannot be
        // looked up is left out.
        if (::stat(input.c_str(), &status) == 0) {
            identified.push_back({input, {status.st_dev, status.st_ino}});
        }
    }
    return identified;
}

void StagedOutput::requireReplaceable(const fs::path& target) const {
    std::error_code error;
    // The link itself is judged here, not what it points to: a rename replaces a link, even one to
    // a folder.
    if (fs::is_directory(fs::symlink_status(target, error))) {
        throw UsageError(target.string() + " is a folder: no result can take its place");
    }
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        return; // nothing there yet, or a link to nothing
    }
    const FileId id{status.st_dev, status.st_ino};
    for (const Input& input : inputs_) {
        if (input.id == id) {
            throw UsageError(target.string() + " would overwrite the input " + input.path.string() +
                             ": pumo-render never writes over its inputs");
        }
    }
}

void StagedOutput::open() {
    // Noted before anything is made, since afterwards new folders look like old ones, and kept
    // even if making them fails halfway. With only a present, a/b/c notes a/b/c, then a/b.
    for (fs::path dir = dir_; !dir.empty() && !fs::exists(dir) && dir.has_relative_path(); dir = dir.parent_path()) {
        madeDirs_.push_back(dir);
    }
    std::error_code error;
    fs::create_directories(dir_, error);
    if (error) {
        throw UsageError("cannot make the folder " + dir_.string() + ": " + error.message());
    }
    files_.reserve(names_.size());
    for (const std::string& name : names_) {
        for (int attempt = 0;; ++attempt) {
            // In the same folder as the target, because a rename cannot cross file systems.
            const fs::path temporary = dir_ / temporaryName();
            const int descriptor = createExclusively(temporary);
            if (descriptor >= 0) {
                files_.emplace_back(temporary, dir_ / name, descriptor);
                break;
            }
            // Only a taken name is worth another try, up to the eighth; any other error would come
            // back each time.
            if (errno != EEXIST || attempt + 1 == attempts) {
                throw UsageError("cannot write into " + dir_.string() + ": " + std::strerror(errno));
            }
        }
    }
}

std::vector<fs::path> StagedOutput::commit() {
    try {
        return placeAll();
    } catch (...) {
        abandon();
        throw;
    }
}

std::vector<fs::path> StagedOutput::placeAll() {
    // All are closed before the first rename, so a late write error leaves every target untouched.
    for (StagedFile& file : files_) {
        file.close();
    }
    // The folder may have changed since the constructor looked, for instance during a long render.
    for (const StagedFile& file : files_) {
        requireReplaceable(file.target());
    }
    std::vector<fs::path> placed;
    for (StagedFile& file : files_) {
        if (std::rename(file.temporaryPath().c_str(), file.target().c_str()) != 0) {
            // Kept at once, before later calls can change errno.
            const std::string reason = std::strerror(errno);
            std::vector<fs::path> left;
            // Files are placed in order, so placed.size() is the index of the one that failed: if
            // the third of four fails, 2 and 3 are listed.
            for (std::size_t index = placed.size(); index < files_.size(); ++index) {
                left.push_back(files_[index].target());
            }
            throw std::runtime_error("cannot put " + file.target().string() + " in place: " + reason +
                                     "; replaced: " + joined(placed) + "; left as they were: " + joined(left));
        }
        // Marked right after its rename, so that a later failure keeps this result and its folder.
        file.placed_ = true;
        placed.push_back(file.target());
    }
    // Everything is in place, so this removes nothing, and forgetting madeDirs_ keeps the
    // destructor from touching the folders.
    files_.clear();
    madeDirs_.clear();
    return placed;
}

} // namespace render
