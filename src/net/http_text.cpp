#include "net/http_text.h"

namespace quillora::net {

std::string bodyText(std::string_view body, std::string_view) { return std::string(body); }

}  // namespace quillora::net
