#include "web/requests.h"

#include "base/utf8.h"

namespace zarv {
namespace {

const char* const TLS12_PREFIX = "[Net.ServicePointManager]::SecurityProtocol=[Net.SecurityProtocolType]::Tls12;";

std::string env_value(const char* name) { return std::string("$env:") + name; }

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// The reply's body bytes as the server sent them: `.Content` would be text decoded by a guessed
// charset and printed in the console's code page, which is not UTF-8 on most Windows machines.
const std::string RAW_BODY = "$r.RawContentStream.ToArray()";
// The reply in $r, its body bytes written unchanged to standard output.
const std::string PRINT_RAW_BODY =
    "; $b=" + RAW_BODY + "; $o=[Console]::OpenStandardOutput(); $o.Write($b,0,$b.Length); $o.Flush()";

}  // namespace

std::string exit_code_text(int32_t code) { return "Some(" + std::to_string(code) + ")"; }

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t start = pos;
        if (decode_utf8_at(bytes, pos)) {
            out.append(bytes.substr(start, pos - start));
            continue;
        }
        // One replacement for the longest prefix of a well-formed sequence, then go on after it.
        const auto b = static_cast<unsigned char>(bytes[pos]);
        size_t len = 1;
        size_t need = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
        while (len < need && pos + len < bytes.size()) {
            const auto n = static_cast<unsigned char>(bytes[pos + len]);
            const bool ok = len == 1 && b == 0xE0   ? n >= 0xA0 && n <= 0xBF
                            : len == 1 && b == 0xED ? n >= 0x80 && n <= 0x9F
                            : len == 1 && b == 0xF0 ? n >= 0x90 && n <= 0xBF
                            : len == 1 && b == 0xF4 ? n >= 0x80 && n <= 0x8F
                                                    : (n & 0xC0) == 0x80;
            if (!ok) break;
            ++len;
        }
        append_utf8(out, 0xFFFD);
        pos += len;
    }
    return out;
}

std::string first_chars(std::string_view text, size_t count) {
    size_t pos = 0;
    for (size_t n = 0; n < count && pos < text.size(); ++n) {
        if (!decode_utf8_at(text, pos)) ++pos;
    }
    return std::string(text.substr(0, pos));
}

std::string stderr_excerpt(std::string_view raw) {
    const std::string text = decode_utf8_lossy(raw);
    return first_chars(trim_unicode(text), 200);
}

std::string shown_outside_text(std::string_view raw, size_t max_chars) {
    const std::string text = decode_utf8_lossy(raw);
    std::string out;
    size_t pos = 0, n = 0;
    while (pos < text.size() && n < max_chars) {
        const size_t start = pos;
        const std::optional<char32_t> c = decode_utf8_at(text, pos);
        if (!c) {  // cannot happen after the lossy decode; step over the byte all the same
            ++pos;
            continue;
        }
        if (is_control(*c))
            out.push_back(' ');
        else
            out.append(text, start, pos - start);
        ++n;
    }
    return out;
}

std::string reply_too_long_text() { return "回复超过 " + std::to_string(REPLY_LIMIT_BYTES) + " 字节"; }

std::string curl_program() { return system_program("curl.exe", "curl"); }

std::string powershell_program() { return system_program("WindowsPowerShell\\v1.0\\powershell.exe", "powershell"); }

ArgVector curl_post_json_args(const std::string& url) {
    return {curl_program(), "-sS", "--ipv4", "--connect-timeout", "5", "--max-time", "20", "-H",
            "Content-Type: application/json", "-X", "POST", "--data-binary", "@-", "--globoff", "--", url};
}

ArgVector curl_fetch_args(const std::string& url) {
    return {curl_program(), "-fsSL", "--connect-timeout", "8", "--max-time", "20", "--globoff", "--", url};
}

ArgVector curl_size_probe_args(const std::string& url) {
    return {curl_program(), "-fsSIL", "--connect-timeout", "8", "--max-time", "15", "--globoff", "--", url};
}

ArgVector curl_download_args(const std::string& url, const std::string& zip_path, std::uint64_t max_bytes) {
    return {curl_program(), "-fsSL", "--connect-timeout", "8", "--max-time", "180", "--max-filesize",
            std::to_string(max_bytes), "-o", zip_path, "--globoff", "--", url};
}

ArgVector powershell_command_args(const std::string& script) {
    return {powershell_program(), "-NoProfile", "-WindowStyle", "Hidden", "-Command", script};
}

ArgVector powershell_updater_args(const std::string& script_path, const std::string& new_exe,
                                  const std::string& target_exe, uint32_t process_id) {
    return {powershell_program(), "-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-File",
            script_path, "-New", new_exe, "-Target", target_exe, "-ProcId", std::to_string(process_id)};
}

PowerShellScript powershell_post_script(std::string_view url, std::string_view body) {
    return {std::string(TLS12_PREFIX) +
                " $r=Invoke-WebRequest -UseBasicParsing -TimeoutSec 20 -Method Post"
                " -ContentType 'application/json; charset=utf-8' -Uri " +
                env_value(PS_URL_VAR) + " -Body ([Text.Encoding]::UTF8.GetBytes(" + env_value(PS_BODY_VAR) + "))" +
                PRINT_RAW_BODY,
            {{PS_URL_VAR, std::string(url)}, {PS_BODY_VAR, std::string(body)}}};
}

PowerShellScript powershell_fetch_script(std::string_view url) {
    return {std::string(TLS12_PREFIX) + std::string(10, ' ') + "$r=Invoke-WebRequest -UseBasicParsing -TimeoutSec 20 -Uri " +
                env_value(PS_URL_VAR) + PRINT_RAW_BODY,
            {{PS_URL_VAR, std::string(url)}}};
}

// Windows PowerShell reads -OutFile as a wildcard pattern (a temporary folder with [ or ] cannot
// be written) and has no literal form of it; .NET takes the path as it stands. The body goes to
// the file as it arrives, never whole into memory, so that the updater, which watches the
// file's length, can end a download that passes its limit.
PowerShellScript powershell_download_script(std::string_view url, std::string_view zip_path) {
    return {std::string(TLS12_PREFIX) + std::string(18, ' ') + "$q=[Net.WebRequest]::Create(" + env_value(PS_URL_VAR) +
                "); $q.Timeout=180000; $q.ReadWriteTimeout=180000; $r=$q.GetResponse(); $f=[IO.File]::Create(" +
                env_value(PS_OUT_FILE_VAR) + "); try { $r.GetResponseStream().CopyTo($f) } finally { $f.Close(); $r.Close() }",
            {{PS_URL_VAR, std::string(url)}, {PS_OUT_FILE_VAR, std::string(zip_path)}}};
}

// The destination is a fresh folder, which Expand-Archive creates and then takes literally.
PowerShellScript powershell_unpack_script(std::string_view zip_path, std::string_view dest_dir) {
    return {"Expand-Archive -Force -LiteralPath " + env_value(PS_ZIP_VAR) + " -DestinationPath " + env_value(PS_DEST_VAR),
            {{PS_ZIP_VAR, std::string(zip_path)}, {PS_DEST_VAR, std::string(dest_dir)}}};
}

RequestResult post_json_curl(const std::string& url, const std::string& body) {
    const CapturedRun run = run_captured(curl_post_json_args(url), body, {}, REPLY_LIMIT_BYTES);
    if (run.status == CapturedRun::Status::start_failed) return {std::nullopt, "curl 启动失败: " + run.error};
    if (run.status == CapturedRun::Status::wait_failed) return {std::nullopt, "curl 等待失败: " + run.error};
    if (run.status == CapturedRun::Status::too_long) return {std::nullopt, "curl " + reply_too_long_text()};
    std::string out = decode_utf8_lossy(run.out);
    if (!trim_unicode(out).empty()) return {std::move(out), {}};
    return {std::nullopt, "curl 退出码 " + exit_code_text(run.exit_code) + ": " + stderr_excerpt(run.err)};
}

RequestResult post_json_powershell(const std::string& url, const std::string& body) {
    const PowerShellScript script = powershell_post_script(url, body);
    const CapturedRun run =
        run_captured(powershell_command_args(script.text), std::nullopt, script.env, REPLY_LIMIT_BYTES);
    if (run.status == CapturedRun::Status::start_failed) return {std::nullopt, "PowerShell 启动失败: " + run.error};
    if (run.status == CapturedRun::Status::wait_failed) return {std::nullopt, "PowerShell 等待失败: " + run.error};
    if (run.status == CapturedRun::Status::too_long) return {std::nullopt, "PowerShell " + reply_too_long_text()};
    if (run.exit_code == 0 && !run.out.empty()) return {decode_utf8_lossy(run.out), {}};
    return {std::nullopt, "PowerShell 请求失败 " + exit_code_text(run.exit_code) + ": " + stderr_excerpt(run.err)};
}

}  // namespace zarv
