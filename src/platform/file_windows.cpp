#include "file.hpp"

#include "os_file_calls.hpp"

#include <algorithm>
#include <climits>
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

// The user's name, typed in the console's input code page, and read in it from a redirected input
// too: wide, as the system's own names are. Empty when its bytes are not text of that code page.
std::wstring wide_name(const std::string& name)
{
    UINT code_page = ::GetConsoleCP();
    if (code_page == 0) {
        // No console: the code page a console starts in.
        code_page = CP_OEMCP;
    }
    if (name.empty() || name.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int size = static_cast<int>(name.size());
    const int wide_size = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    if (wide_size == 0
        || ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), wide_size) == 0) {
        return {};
    }
    return wide;
}

// Shared for reading, writing and deleting, as files are on POSIX systems: another program may
// read the file, rename or delete it, and the lock alone keeps a second copy of this one out.
os_file open_shared(const std::string& name, DWORD access, DWORD creation)
{
    const std::wstring wide = wide_name(name);
    if (wide.empty()) {
        ::SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    return file_of(::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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

named_open open_named(const std::string& name, open_purpose purpose)
{
    named_open named;
    named.readable = true;
    switch (purpose) {
    case open_purpose::fresh_start:
        named.file = open_shared(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        // A device that cannot be read, the console, is opened for writing only.
        if (!named.file.is_open()) {
            named.readable = false;
            named.file = open_shared(name, GENERIC_WRITE, OPEN_ALWAYS);
        }
        break;
    case open_purpose::resume_read_write:
        named.file = open_shared(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
        break;
    case open_purpose::resume_read_only:
        named.file = open_shared(name, GENERIC_READ, OPEN_EXISTING);
        break;
    }
    return named;
}

file_open_result failure_of_last_open()
{
    return ::GetLastError() == ERROR_TOO_MANY_OPEN_FILES ? file_open_result::too_many_files : file_open_result::failed;
}

std::optional<bool> is_regular(const os_file& file)
{
    return is_disk_file(handle_of(file));
}

bool is_console_output(const os_file& file)
{
    const HANDLE handle = handle_of(file);
    return same_file(handle, ::GetStdHandle(STD_OUTPUT_HANDLE)) || same_file(handle, ::GetStdHandle(STD_ERROR_HANDLE));
}

// Windows locks hold against every other program, not only those that ask for the lock.
file_open_result lock_exclusively(const os_file& file)
{
    OVERLAPPED whole_file{};
    if (::LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                     &whole_file)
        != 0) {
        return file_open_result::opened;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? file_open_result::in_use : file_open_result::failed;
}

bool close_native(std::intptr_t native)
{
    return ::CloseHandle(reinterpret_cast<HANDLE>(native)) != 0;
}

opened_file second_handle(const os_file& file)
{
    // The same open file, whose lock it shares.
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    const HANDLE process = ::GetCurrentProcess();
    opened_file opened;
    if (::DuplicateHandle(process, handle_of(file), process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
        opened.result = failure_of_last_open();
        return opened;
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

// A write call each: WriteFileGather takes only whole pages of a file opened without buffering.
bool append_whole(const os_file& file, std::span<const std::string_view> texts)
{
    return std::all_of(texts.begin(), texts.end(),
                       [&](std::string_view text) { return append_bytes(file, with_windows_line_ends(text)); });
}

bool append_bytes(const os_file& file, std::string_view bytes)
{
    const HANDLE handle = handle_of(file);
    // On a file, every write goes to its end, as after another program's writes or a cut.
    const bool disk_file = is_disk_file(handle);
    std::size_t written = 0;
    while (written < bytes.size()) {
        OVERLAPPED at_end = at_offset(~std::uint64_t{0});
        DWORD count = 0;
        const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, MAXDWORD));
        if (::WriteFile(handle, bytes.data() + written, asked, &count, disk_file ? &at_end : nullptr) == 0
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

// No space is set aside ahead of a file's writes here.
void set_space_aside(const os_file&, std::size_t)
{
}

bool give_back_space_aside(const os_file&)
{
    return true;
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
