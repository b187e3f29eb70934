// One message queued for a connection: its headers inline, its payload shared.
#pragma once

#include "packetbuffer.h"
#include "wireformat.h"

#include <cstdint>

namespace tavo::builtin {

struct OutMessage {
  uint8_t header[wire::kMaxMessageHeaderSize];
  uint16_t headerSize = 0;
  bool video = false;
  PacketRef payload; // may be empty
};

} // namespace tavo::builtin
