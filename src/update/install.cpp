#include "update/install.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "base/numbers.h"
#include "base/utf8.h"
#include "sha256/sha256.h"
#include "update/manifest.h"
#include "update/step_guard.h"
#include "web/logs.h"
#include "web/requests.h"

namespace zarv {

namespace {
// 'Stop' turns cmdlet errors into exceptions, so the catch blocks see them. The wait comes first
// because Windows does not let a running executable be overwritten. The copy gets up to 20 tries
// with 500 ms between them, about 10 seconds, and counts as done when both lengths match; an
// exception on the last try ($i is 19) is thrown on to the log. After a failure the script file
// stays in place, since the final throw skips its removal.
constexpr char UPDATER_SCRIPT_TEXT[] =
    "param([string]$New,[string]$Target,[int]$ProcId)\r\n"
    "$ErrorActionPreference='Stop'\r\n"
    "$log=Join-Path (Split-Path -Parent $Target) 'update.log'\r\n"
    "try {\r\n"
    "Add-Content -LiteralPath $log -Value \"[updater] target=$Target new=$New\" -Encoding UTF8\r\n"
    "while (Get-Process -Id $ProcId -ErrorAction SilentlyContinue) { Start-Sleep -Milliseconds 300 }\r\n"
    "$want=(Get-Item -LiteralPath $New).Length\r\n"
    "for ($i=0; $i -lt 20; $i++) { try { Copy-Item -LiteralPath $New -Destination $Target -Force; if ((Get-Item "
    "-LiteralPath $Target).Length -eq $want) { break } } catch { if ($i -eq 19) { throw } }; Start-Sleep -Milliseconds "
    "500 }\r\n"
    "if ((Get-Item -LiteralPath $Target).Length -ne $want) { throw 'copy verify failed' }\r\n"
    "Add-Content -LiteralPath $log -Value '[updater] overwritten ok, restarting' -Encoding UTF8\r\n"
    "Start-Process -FilePath $Target -WorkingDirectory (Split-Path -Parent $Target)\r\n"
    "} catch { Add-Content -LiteralPath $log -Value \"[updater] failed: $_\" -Encoding UTF8 -ErrorAction "
    "SilentlyContinue; throw }\r\n"
    "Remove-Item -LiteralPath $PSCommandPath -Force -ErrorAction SilentlyContinue\r\n";
}  // namespace

// Minus one leaves out the terminating zero, which would otherwise be written into the script
// file.
const std::string_view UPDATER_SCRIPT{UPDATER_SCRIPT_TEXT, sizeof(UPDATER_SCRIPT_TEXT) - 1};

// An address that already has a query gets "&": "a.zip?x=1" at second 5 becomes "a.zip?x=1&t=5",
// while "a.zip" becomes "a.zip?t=5".
std::string package_download_url(const std::string& url, std::int64_t unix_seconds) {
    return url + (url.find('?') != std::string::npos ? "&" : "?") + "t=" + std::to_string(unix_seconds);
}

namespace {

// Independent of the locale, and bytes of multi-byte UTF-8 characters pass through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    return true;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

}  // namespace

std::uint64_t content_length_from_headers(std::string_view headers) {
    std::uint64_t total = 0;
    std::string lower;
    for (char c : headers) lower.push_back(ascii_lower(c));
    std::string_view rest = lower;
    constexpr std::string_view key = "content-length:";
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_unicode(line);
        if (line.starts_with(key)) total = parse_unsigned_decimal(trim_unicode(line.substr(key.size()))).value_or(0);
    }
    return total;
}

bool is_web_address(std::string_view url) {
    return starts_with_ignoring_case(url, "https://") || starts_with_ignoring_case(url, "http://");
}

std::string bad_address_text(std::string_view url) { return "更新地址无效: " + std::string(url); }

namespace {

// A zip's bytes from `base` to its end (the whole zip when base is 0). A read below base fails and
// notes from where the bytes would have been needed.
struct ZipBytes {
    std::string_view tail;
    std::uint64_t base = 0;
    std::optional<std::uint64_t> needed_from;
    std::uint64_t size() const { return base + tail.size(); }
};

std::optional<std::uint64_t> read_le(ZipBytes& zip, std::uint64_t at, int bytes) {
    if (at > zip.size() || zip.size() - at < std::uint64_t(bytes)) return std::nullopt;
    if (at < zip.base) {
        zip.needed_from = std::min(zip.needed_from.value_or(at), at);
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(zip.tail[at - zip.base + i]);
    return v;
}

bool signature_at(ZipBytes& zip, std::uint64_t at, std::uint32_t sig) { return read_le(zip, at, 4) == sig; }

constexpr std::uint32_t END_OF_DIRECTORY = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR = 0x07064b50;
constexpr std::uint32_t ZIP64_END_OF_DIRECTORY = 0x06064b50;
constexpr std::uint32_t DIRECTORY_ENTRY = 0x02014b50;

}  // namespace

namespace {

// The end record sits in the last 22 bytes plus at most a 65535-byte comment, a zip64 locator
// just before it.
constexpr std::uint64_t END_SEARCH_BYTES = 22 + 65535 + 20;

std::optional<std::vector<std::string>> entry_names(ZipBytes& zip) {
    if (zip.size() < 22) return std::nullopt;
    std::optional<std::uint64_t> end;
    const std::uint64_t lowest = zip.size() > 22 + 65535 ? zip.size() - 22 - 65535 : 0;
    for (std::uint64_t at = zip.size() - 22;; --at) {
        if (signature_at(zip, at, END_OF_DIRECTORY)) {
            end = at;
            break;
        }
        if (at == lowest) break;
    }
    if (!end) return std::nullopt;
    std::uint64_t count = *read_le(zip, *end + 10, 2);
    std::uint64_t offset = *read_le(zip, *end + 16, 4);
    if (count == 0xFFFF || offset == 0xFFFFFFFF) {
        if (*end < 20 || !signature_at(zip, *end - 20, ZIP64_LOCATOR)) return std::nullopt;
        std::optional<std::uint64_t> record = read_le(zip, *end - 20 + 8, 8);
        if (!record || !signature_at(zip, *record, ZIP64_END_OF_DIRECTORY)) return std::nullopt;
        std::optional<std::uint64_t> c = read_le(zip, *record + 32, 8), o = read_le(zip, *record + 48, 8);
        if (!c || !o) return std::nullopt;
        count = *c;
        offset = *o;
    }
    std::vector<std::string> names;
    for (std::uint64_t i = 0, at = offset; i < count; ++i) {
        if (!signature_at(zip, at, DIRECTORY_ENTRY)) return std::nullopt;
        std::optional<std::uint64_t> name_len = read_le(zip, at + 28, 2), extra_len = read_le(zip, at + 30, 2),
                                     comment_len = read_le(zip, at + 32, 2);
        if (!name_len || !extra_len || !comment_len || !read_le(zip, at + 46, 0) || zip.size() - (at + 46) < *name_len)
            return std::nullopt;
        names.emplace_back(zip.tail.substr(at + 46 - zip.base, *name_len));
        at += 46 + *name_len + *extra_len + *comment_len;
    }
    return names;
}

}  // namespace

std::optional<std::vector<std::string>> zip_entry_names(std::string_view zip) {
    ZipBytes bytes{zip, 0, std::nullopt};
    return entry_names(bytes);
}

std::optional<std::vector<std::string>> zip_entry_names_in_file(const std::filesystem::path& path) {
    return read_zip_directory(path).names;
}

ZipDirectory read_zip_directory(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    std::ifstream in(path, std::ios::binary);
    // Each round reads from lower down, where the last one found the directory to begin.
    std::uint64_t from = size > END_SEARCH_BYTES ? size - END_SEARCH_BYTES : 0;
    while (true) {
        std::string tail(size_t(size - from), '\0');
        in.clear();
        if (!in.seekg(std::streamoff(from)) || !in.read(tail.data(), std::streamsize(tail.size()))) return {};
        ZipBytes bytes{tail, from, std::nullopt};
        std::optional<std::vector<std::string>> names = entry_names(bytes);
        if (names || !bytes.needed_from || *bytes.needed_from >= from) return {names, false};
        // The end record says where the directory begins; where that is far from the end the
        // package lies, and following it would read the whole file into memory.
        if (size - *bytes.needed_from > ZIP_DIRECTORY_LIMIT_BYTES) return {std::nullopt, true};
        from = *bytes.needed_from;
    }
}

// Checks the name part by part, taking both kinds of slash as separators because Windows accepts
// both.
bool zip_entry_name_is_safe(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    // A colon is a drive ("C:x") or an alternate data stream on Windows.
    if (name.find(':') != std::string_view::npos) return false;
    while (!name.empty()) {
        size_t sep = name.find_first_of("/\\");
        std::string_view part = name.substr(0, sep);
        // Windows drops trailing dots and spaces, so ". ." or "..." can also mean the parent.
        size_t dots = 0;
        bool only_dots_and_spaces = true;
        for (char c : part) {
            dots += c == '.';
            only_dots_and_spaces = only_dots_and_spaces && (c == '.' || c == ' ');
        }
        // "a/../b" fails on its middle part. "a/./b" passes with a single dot, and "..a" passes
        // because the letter makes it an ordinary name.
        if (only_dots_and_spaces && dots >= 2) return false;
        if (sep == std::string_view::npos) break;
        name.remove_prefix(sep + 1);
    }
    return true;
}

namespace {

// A file that does not exist yet counts as 0 bytes, so progress can be shown before the child has
// created it.
std::uint64_t file_length(const std::filesystem::path& path) {
    std::error_code ec;
    std::uintmax_t n = std::filesystem::file_size(path, ec);
    return ec ? 0 : std::uint64_t(n);
}

// How a followed download ended.
struct DownloadEnd {
    enum class Kind { exited, look_failed, too_large };
    Kind kind = Kind::exited;
    int exit_code = 0;
    std::string error;       // look_failed: the error text
    std::uint64_t size = 0;  // too_large: the file's length when the child was ended
};

// Publishes progress until the child ends. The file is the bound, not what the server says:
// a reply without a length stops no downloader, so a child whose file has passed max_bytes is
// ended here.
DownloadEnd follow_download(const ChildLaunch& child, const std::filesystem::path& zip, const std::string& version,
                            std::uint64_t total, std::uint64_t max_bytes, std::chrono::milliseconds interval,
                            const char* wait_error, UpdateShared& shared, const UpdateIo& io) {
    // Whatever leaves this loop before the child has ended (a file past the limit, a throw for
    // want of memory for the progress) takes the child with it: nobody else would ever end it or
    // give back its handle.
    struct EndIfLeft {
        const ChildLaunch& child;
        bool asked_to_the_end = false;
        ~EndIfLeft() {
            if (!asked_to_the_end && child.end) child.end();
        }
    } guard{child};
    while (true) {
        const std::uint64_t done = file_length(zip);
        update_state_set(shared, update::Downloading{version, done, total});
        if (done > max_bytes) return {DownloadEnd::Kind::too_large, 0, {}, done};
        const ChildPoll look = child.poll();
        guard.asked_to_the_end = look.status != ChildPoll::Status::running;
        if (look.status == ChildPoll::Status::failed)
            return {DownloadEnd::Kind::look_failed, 0, std::string(wait_error) + look.error, 0};
        if (look.status == ChildPoll::Status::exited) return {DownloadEnd::Kind::exited, int(look.exit_code), {}, 0};
        io.sleep(interval);
    }
}

std::string too_large_text(std::uint64_t size) { return "更新包过大: " + std::to_string(size) + " 字节"; }

// curl's code for a reply whose announced length is above --max-filesize.
constexpr int CURL_FILE_TOO_LARGE = 63;

std::optional<std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a full disk may show up only here; the stream is tested again
    // afterwards. It also lets go of the script file before PowerShell is started on it.
    if (out) out.close();
    if (!out) return std::generic_category().message(errno ? errno : EIO);
    return std::nullopt;
}

// UTF-8 whatever the system code page is, as the text goes into child command lines.
std::string path_text(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace

FileDigest file_sha256_hex(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, std::generic_category().message(errno ? errno : ENOENT)};
    std::vector<char> chunk(FILE_DIGEST_CHUNK);
    Sha256 state;
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        sha256_update(state, chunk.data(), size_t(in.gcount()));
    }
    if (in.bad()) return {std::nullopt, std::generic_category().message(errno ? errno : EIO)};
    return {digest_hex(sha256_finish(state)), {}};
}

std::optional<std::string> download_and_install(const Manifest& manifest, UpdateShared& shared, const UpdateIo& io) {
    namespace fs = std::filesystem;
    if (io.target.empty()) return std::string("无法确定程序路径");
    const std::string& target = io.target;

    std::error_code ec;
    fs::remove_all(io.work_dir, ec);
    if (!fs::create_directories(io.work_dir, ec) && ec) return ec.message();

    const fs::path zip = io.work_dir / UPDATE_ZIP_NAME;
    const std::string zip_text = path_text(zip);
    if (!is_web_address(manifest.url)) return bad_address_text(manifest.url);
    const std::string url = package_download_url(manifest.url, io.unix_now());

    std::uint64_t total = manifest.size;
    if (total == 0) {
        const CapturedRun probe = io.probe_size(url);
        if (probe.status != CapturedRun::Status::start_failed) total = content_length_from_headers(probe.out);
    }

    // A failed download leaves nothing behind to be taken for a package.
    auto failed = [&](std::string error) {
        fs::remove(zip, ec);
        return std::optional<std::string>(std::move(error));
    };
    std::optional<std::string> curl_error;
    const std::uint64_t max_bytes = manifest.size != 0 ? std::min(manifest.size, PACKAGE_LIMIT_BYTES) : PACKAGE_LIMIT_BYTES;
    ChildLaunch curl = io.download_curl(url, zip_text, max_bytes);
    if (curl.start_error) {
        curl_error = "curl 启动失败: " + *curl.start_error;
    } else {
        const DownloadEnd end = follow_download(curl, zip, manifest.version, total, max_bytes,
                                                std::chrono::milliseconds(120), "curl 等待失败: ", shared, io);
        // Too large is the package's fault, not the network's: no other way to fetch it is tried.
        if (end.kind == DownloadEnd::Kind::too_large) return failed(too_large_text(end.size));
        if (end.kind == DownloadEnd::Kind::exited && end.exit_code == CURL_FILE_TOO_LARGE)
            return failed("更新包过大: 超过 " + std::to_string(max_bytes) + " 字节");
        if (end.kind == DownloadEnd::Kind::look_failed)
            curl_error = end.error;
        else if (end.exit_code != 0)
            curl_error = "curl 退出码 " + exit_code_text(end.exit_code);
    }
    if (curl_error) {
        fs::remove(zip, ec);
        io.log("curl 下载失败(" + log_field(*curl_error) + ")，回退 PowerShell");
        ChildLaunch ps = io.download_powershell(url, zip_text);
        if (ps.start_error)
            return failed("网络下载失败（" + *curl_error + "）；PowerShell 启动失败: " + *ps.start_error);
        const DownloadEnd end = follow_download(ps, zip, manifest.version, total, max_bytes,
                                                std::chrono::milliseconds(150), "下载等待失败: ", shared, io);
        if (end.kind == DownloadEnd::Kind::too_large) return failed(too_large_text(end.size));
        if (end.kind == DownloadEnd::Kind::look_failed) return failed(end.error);
        if (end.exit_code != 0) return failed("网络下载失败，请检查网络后重试（" + exit_code_text(end.exit_code) + "）");
    }

    update_state_set(shared, update::Installing{manifest.version});
    // The package is never held in memory whole: its size is checked first, then its digest is
    // taken in chunks from the file and only its directory is read.
    std::error_code size_ec;
    const std::uint64_t size = fs::file_size(zip, size_ec);
    if (size_ec) return "下载文件读取失败: " + size_ec.message();
    // A child can finish between two looks with more than it may write: refused before it is read.
    if (size > max_bytes) return failed(too_large_text(size));
    if (manifest.size != 0 && size != manifest.size) return std::string("下载文件校验不符，请重新下载");
    const FileDigest digest = file_sha256_hex(zip);
    if (!digest.hex) return "下载文件读取失败: " + digest.error;
    // Nothing from the package is unpacked or run unless it is exactly the published file.
    if (*digest.hex != manifest.sha256) return std::string("下载文件校验不符，请重新下载");
    const ZipDirectory directory = read_zip_directory(zip);
    if (directory.too_large) return "更新包目录过大: 超过 " + std::to_string(ZIP_DIRECTORY_LIMIT_BYTES) + " 字节";
    const std::optional<std::vector<std::string>>& names = directory.names;
    if (!names) return std::string("解压失败，请重试");
    bool has_program = false;
    for (const std::string& name : *names) {
        if (!zip_entry_name_is_safe(name)) return "更新包含有不安全的路径: " + name;
        has_program = has_program || same_ignoring_ascii_case(name, UPDATE_EXE_NAME);
    }
    // The program must come from this package, not from a folder an earlier attempt left behind.
    if (!has_program) return std::string("更新包内无程序文件");

    const fs::path pkg = io.work_dir / UPDATE_PKG_DIR_NAME;
    const CapturedRun unpack = io.unpack(zip_text, path_text(pkg));
    if (unpack.status == CapturedRun::Status::start_failed) return "解压启动失败: " + unpack.error;
    if (unpack.status != CapturedRun::Status::exited || unpack.exit_code != 0) return std::string("解压失败，请重试");

    const fs::path new_exe = pkg / UPDATE_EXE_NAME;
    if (!fs::exists(new_exe, ec)) return std::string("更新包内无程序文件");

    const fs::path script = io.work_dir / UPDATER_SCRIPT_NAME;
    if (std::optional<std::string> error = write_whole_file(script, UPDATER_SCRIPT)) return "更新器写入失败: " + *error;

    io.log("更新器目标 " + log_field(target));
    if (std::optional<std::string> error =
            io.start_updater(path_text(script), path_text(new_exe), target, io.process_id))
        return "更新器启动失败: " + *error;
    return std::nullopt;
}

void install_worker(Manifest manifest, std::shared_ptr<UpdateShared> shared, UpdateIo io) {
    std::optional<std::string> error = step_result_or_error<std::optional<std::string>>([&] {
        update_state_set(*shared, update::Downloading{manifest.version, 0, manifest.size});
        return download_and_install(manifest, *shared, io);
    });
    // Nothing may leave this thread: a log line that cannot be made still lets the outcome be
    // shown, and moving the text into the state allocates nothing.
    try {
        io.log(error ? "更新失败: " + log_field(*error) : "更新 " + log_field(manifest.version) + " 已就绪，重启中");
    } catch (const std::exception&) {
    }
    if (error)
        update_state_set(*shared, update::Failed{std::move(*error)});
    else
        update_state_set(*shared, update::Restarting{});
}

void install_worker(Manifest manifest, std::shared_ptr<UpdateShared> shared) {
    install_worker(std::move(manifest), std::move(shared), default_update_io());
}

}  // namespace zarv
