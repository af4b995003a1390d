#pragma once
// libvips reports a decoder's own words ("not enough data", "IDAT: CRC error") only as warnings,
// while its error says no more than "libpng read error". A run keeps the first few, so a refusal can
// name the cause; nothing is printed.
#include <glib.h>

#include <string>

namespace sips {

// A GLib log handler for libvips' domain.
void keep_decoder_warning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer);

// The kept messages, each once, joined with "; "; empty when there were none.
std::string decoder_warnings();

}  // namespace sips
