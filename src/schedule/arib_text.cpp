// The library's headers declare C functions without saying so to C++.
extern "C" {
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}

#include <memory>
#include <string>

#include "schedule/event_text.h"

namespace korvane {
namespace {

void ignore_message(void*, const char*) {}

struct InstanceDeleter {
  void operator()(arib_instance_t* instance) const { arib_instance_destroy(instance); }
};

}  // namespace

std::string arib_text_to_utf8(std::span<const uint8_t> text) {
  if (text.empty()) return {};
  std::unique_ptr<arib_instance_t, InstanceDeleter> instance(arib_instance_new(nullptr));
  if (!instance) return {};
  // The library would print its complaints; the engine keeps quiet.
  arib_register_messages_callback(instance.get(), ignore_message);
  arib_decoder_t* decoder = arib_get_decoder(instance.get());
  if (!decoder) return {};
  arib_initialize_decoder(decoder);
  // Each byte decodes to at most one character of at most 4 UTF-8 bytes
  // (a half-width macro can expand; the margin covers it).
  std::string buffer(text.size() * 8 + 64, '\0');
  const size_t n = arib_decode_buffer(decoder, text.data(), text.size(), buffer.data(), buffer.size());
  arib_finalize_decoder(decoder);
  buffer.resize(n < buffer.size() ? n : 0);
  if (!is_clean_utf8(buffer)) return {};
  return buffer;
}

}  // namespace korvane
