// One message queued for a connection: its headers inline, its payload shared.
#pragma once

#include "packetbuffer.h"
#include "wireformat.h"

#include <cstdint>

namespace tavo::builtin {

struct OutMessage {
  enum class Kind : uint8_t { Video, Audio, Metadata };
  uint8_t header[wire::kMaxMessageHeaderSize];
  uint16_t headerSize = 0;
  Kind kind = Kind::Video;
  PacketRef payload;     // may be empty
  int64_t sequence = -1; // a video frame's sequence number
};

} // namespace tavo::builtin
