#include "file.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <windows.h>

namespace {

HANDLE handle_of(const os_file& file)
{
    return reinterpret_cast<HANDLE>(file.native());
}

os_file file_of(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? os_file{} : os_file(reinterpret_cast<std::intptr_t>(handle));
}

// Why an open failed: running out of handles has a message of its own.
file_open_result failure_of_open()
{
    return ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? file_open_result::too_many_files : file_open_result::failed;
}

opened_file failed_open(file_open_result result)
{
    opened_file failed;
    failed.result = result;
    return failed;
}

// Shared for reading, writing and deleting, as files are on POSIX systems: another program may
// read the file, rename or delete it, and the lock alone keeps a second copy of this one out.
os_file open_shared(const std::string& name, DWORD access, DWORD creation)
{
    return file_of(::CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 creation, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool is_disk_file(HANDLE handle)
{
    return ::GetFileType(handle) == FILE_TYPE_DISK;
}

bool same_file(HANDLE handle, HANDLE other)
{
    BY_HANDLE_FILE_INFORMATION information{};
    BY_HANDLE_FILE_INFORMATION other_information{};
    return other != nullptr && other != INVALID_HANDLE_VALUE && is_disk_file(other)
        && ::GetFileInformationByHandle(handle, &information) != 0
        && ::GetFileInformationByHandle(other, &other_information) != 0
        && information.dwVolumeSerialNumber == other_information.dwVolumeSerialNumber
        && information.nFileIndexHigh == other_information.nFileIndexHigh
        && information.nFileIndexLow == other_information.nFileIndexLow;
}

// A file that the console's output or error is written to (premiers > file): console text would
// land among the primes, and a fresh start would empty what the console wrote.
bool is_console_output(HANDLE handle)
{
    return same_file(handle, ::GetStdHandle(STD_OUTPUT_HANDLE)) || same_file(handle, ::GetStdHandle(STD_ERROR_HANDLE));
}

// Takes the exclusive lock of the whole file without waiting: a second program is refused, not
// queued. Windows locks hold against every other program, not only those that ask for the lock.
file_open_result lock_exclusively(HANDLE handle)
{
    OVERLAPPED whole_file{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole_file)
        != 0) {
        return file_open_result::opened;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? file_open_result::in_use : file_open_result::failed;
}

OVERLAPPED at_offset(std::uint64_t offset)
{
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// Text files end their lines with a carriage return and a line feed on Windows.
std::string with_windows_line_ends(std::string_view text)
{
    std::string converted;
    converted.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

} // namespace

os_file::os_file(os_file&& other) noexcept : native_(other.release())
{
}

os_file& os_file::operator=(os_file&& other) noexcept
{
    if (this != &other) {
        if (is_open()) {
            ::CloseHandle(handle_of(*this));
        }
        native_ = other.release();
    }
    return *this;
}

os_file::~os_file()
{
    if (is_open()) {
        ::CloseHandle(handle_of(*this));
    }
}

std::intptr_t os_file::release()
{
    return std::exchange(native_, closed);
}

opened_file open_for_fresh_start(const std::string& name)
{
    // Opened for reading too, so that a failed write can be cut back through the one handle held;
    // a device that cannot be read (the console) is opened for writing only.
    opened_file opened;
    opened.file = open_shared(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    bool readable = opened.file.is_open();
    if (!readable) {
        opened.file = open_shared(name, GENERIC_WRITE, OPEN_ALWAYS);
    }
    if (!opened.file.is_open()) {
        return failed_open(failure_of_open());
    }
    const HANDLE handle = handle_of(opened.file);
    opened.regular = is_disk_file(handle);
    if (opened.regular) {
        // A file the program may write but not read is refused.
        if (!readable || is_console_output(handle)) {
            return failed_open(file_open_result::failed);
        }
        if (const file_open_result locked = lock_exclusively(handle); locked != file_open_result::opened) {
            return failed_open(locked);
        }
        // Emptied only once the lock is held; a file found empty is left as it is.
        if (size_of(opened.file) != std::uint64_t{0} && !cut_to_size(opened.file, 0)) {
            return failed_open(file_open_result::failed);
        }
    }
    opened.result = file_open_result::opened;
    return opened;
}

opened_file open_for_resume(const std::string& name)
{
    // Read-write from the start, so that the run appends through the very file it loaded, whatever
    // its name becomes; never created.
    opened_file opened;
    opened.file = open_shared(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (!opened.file.is_open() && ::GetLastError() == ERROR_ACCESS_DENIED) {
        opened.writable = false;
        opened.file = open_shared(name, GENERIC_READ, OPEN_EXISTING);
    }
    if (!opened.file.is_open()) {
        return failed_open(failure_of_open());
    }
    const HANDLE handle = handle_of(opened.file);
    // A device or a pipe has no end to load.
    if (!is_disk_file(handle) || is_console_output(handle)) {
        return failed_open(file_open_result::failed);
    }
    opened.result = lock_exclusively(handle);
    return opened.result == file_open_result::opened ? std::move(opened) : failed_open(opened.result);
}

opened_file second_handle(const os_file& file)
{
    // The same open file, whose lock it shares.
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    const HANDLE process = ::GetCurrentProcess();
    opened_file opened;
    if (::DuplicateHandle(process, handle_of(file), process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
        return failed_open(failure_of_open());
    }
    opened.file = file_of(duplicate);
    opened.result = file_open_result::opened;
    return opened;
}

std::optional<std::size_t> read_at(const os_file& file, char* buffer, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED overlapped = at_offset(offset);
    DWORD count = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    if (::ReadFile(handle_of(file), buffer, asked, &count, &overlapped) == 0) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
            return 0;
        }
        return std::nullopt;
    }
    return count;
}

bool append_whole(const os_file& file, std::string_view text)
{
    const HANDLE handle = handle_of(file);
    const std::string converted = with_windows_line_ends(text);
    // On a file, every write goes to its end, as after another program's writes or a cut.
    const bool disk_file = is_disk_file(handle);
    std::size_t written = 0;
    while (written < converted.size()) {
        OVERLAPPED at_end = at_offset(~std::uint64_t{0});
        DWORD count = 0;
        const auto asked = static_cast<DWORD>(std::min<std::size_t>(converted.size() - written, MAXDWORD));
        if (::WriteFile(handle, converted.data() + written, asked, &count, disk_file ? &at_end : nullptr) == 0
            || count == 0) {
            return false;
        }
        written += count;
    }
    return true;
}

bool cut_to_size(const os_file& file, std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &end, sizeof end) != 0;
}

std::optional<std::uint64_t> size_of(const os_file& file)
{
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle_of(file), &size) == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<bool> still_named(const os_file& file)
{
    // A file deleted while open waits, its deletion pending, for its last handle to close.
    FILE_STANDARD_INFO information{};
    if (::GetFileInformationByHandleEx(handle_of(file), FileStandardInfo, &information, sizeof information) == 0) {
        return std::nullopt;
    }
    return information.DeletePending == FALSE && information.NumberOfLinks > 0;
}

bool close_file(os_file& file)
{
    return ::CloseHandle(reinterpret_cast<HANDLE>(file.release())) != 0;
}
