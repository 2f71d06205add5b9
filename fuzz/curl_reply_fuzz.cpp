// What curl (or PowerShell) prints: response headers, a reply body, its error output.
#include <cstdlib>

#include "base/json_fields.h"
#include "base/utf8.h"
#include "feedback/feedback.h"
#include "fuzz_input.h"
#include "update/install.h"
#include "web/requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zarv;
    const std::string_view text = fuzz::as_text(data, size);
    (void)content_length_from_headers(text);
    (void)json_bool_field(text, "success");
    (void)feedback_reply_result(text);
    // Whatever the bytes, what is shown to the user is valid UTF-8.
    if (!is_valid_utf8(decode_utf8_lossy(text))) std::abort();
    if (!is_valid_utf8(stderr_excerpt(text))) std::abort();
    if (!is_valid_utf8(first_chars(decode_utf8_lossy(text), 80))) std::abort();
    return 0;
}
