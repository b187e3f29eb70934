// One receiver connected to a sender: reads its hello (and anything it sends
// later, which only a malformed peer does wrong), and writes frames from a
// queue of its own so that a slow receiver only ever delays itself.
#pragma once

#include "outmessage.h"
#include "tavo_ndi_ext.h"
#include "tcpsocket.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tavo::builtin {

class SenderConnection {
public:
  // Told the first video frame queued and every video frame dropped.
  using Observer = std::function<void(tavo_ndi_send_event_e event, int64_t sequence)>;

  // onChange is called from the connection's threads when its hello has been
  // accepted and when it ends; it must not wait for the connection.
  SenderConnection(TcpSocket socket, std::string senderName, std::function<void()> onChange,
                   Observer observe = {});
  ~SenderConnection();
  SenderConnection(const SenderConnection&) = delete;
  SenderConnection& operator=(const SenderConnection&) = delete;

  bool ready() const { return ready_.load(); }
  bool closed() const { return closed_.load(); }
  // Queues a message; when the queue of its kind is full the oldest goes.
  void push(const OutMessage& message);
  void close();

private:
  static constexpr size_t kVideoSlots = 2;
  static constexpr size_t kOtherSlots = 16;

  template <size_t N> struct Ring {
    std::array<OutMessage, N> slots;
    size_t head = 0, count = 0;
    // When full, the oldest is dropped to make room; returns its sequence (or -1).
    int64_t push(const OutMessage& m) {
      int64_t dropped = -1;
      if (count == N) {
        dropped = slots[head].sequence;
        slots[head].payload.reset();
        head = (head + 1) % N;
        --count;
      }
      slots[(head + count) % N] = m;
      ++count;
      return dropped;
    }
    void pop(OutMessage& out) {
      out = slots[head];
      slots[head].payload.reset();
      head = (head + 1) % N;
      --count;
    }
    void clear() {
      for (OutMessage& m : slots)
        m.payload.reset();
      head = count = 0;
    }
  };

  void readLoop();
  void writeLoop();
  bool handshake();
  void markClosed();

  TcpSocket socket_;
  std::string senderName_;
  std::function<void()> onChange_;
  Observer observe_;
  bool videoQueued_ = false;  // with mutex_
  uint64_t videoDropped_ = 0; // with mutex_: frames the video queue dropped
  std::atomic<bool> ready_{false};
  std::atomic<bool> closed_{false};
  int bandwidth_ = 100;

  std::mutex mutex_;
  std::condition_variable wake_;
  Ring<kVideoSlots> video_;
  Ring<kOtherSlots> other_;

  std::thread reader_;
  std::thread writer_;
};

} // namespace tavo::builtin
