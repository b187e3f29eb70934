// Source discovery of the built-in backend: finders and the process-wide
// announcer of this process's senders.
#pragma once

#include "tavo_ndi.h"

#include <cstdint>
#include <string>

namespace tavo::builtin {

NDIlib_find_instance_t findCreate(const NDIlib_find_create_t* settings);
void findDestroy(NDIlib_find_instance_t finder);
bool findWaitForSources(NDIlib_find_instance_t finder, uint32_t timeoutMs);
const NDIlib_source_t* findGetCurrentSources(NDIlib_find_instance_t finder, uint32_t* count);

// The HOST part of "HOST (name)": this machine's host name as NDI forms it.
std::string localHostName();

// Announces a sender of this process until withdrawn (which says goodbye).
// fullName is "HOST (name)", tcpPort the sender's listening port.
uint64_t announceSource(const std::string& fullName, uint16_t tcpPort);
void withdrawSource(uint64_t id);

} // namespace tavo::builtin
