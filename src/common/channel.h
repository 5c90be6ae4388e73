// Channel<T>: an unbounded queue with many senders and one receiver, the only way threads reach
// the main loop (buttons, category batches, update events).
//
//   auto [tx, rx] = make_channel<Button>();
//   spawn_detached([tx = tx]() mutable { tx.send(Button::A); });
//   while (auto b = rx.try_recv()) handle(*b);
//
// Senders are copyable handles; when the last one is gone the channel is "disconnected" and the
// receiver still drains what was queued. When the receiver is gone, send reports false and drops
// the message. Sender and Receiver objects are each used by one thread; the channel itself may be
// used from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zr {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;  // guards everything below
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { attach(); }
    Sender(const Sender& o) : s_(o.s_) { attach(); }
    Sender(Sender&& o) noexcept = default;
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { detach(); }

    // Queues `value`; returns false (dropping it) when the receiver is gone.
    bool send(T value) const {
        {
            std::lock_guard lock(s_->mutex);
            if (!s_->receiver_alive) return false;
            s_->queue.push_back(std::move(value));
        }
        s_->ready.notify_one();
        return true;
    }

private:
    void attach() {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        ++s_->senders;
    }
    void detach() {
        if (!s_) return;
        {
            std::lock_guard lock(s_->mutex);
            --s_->senders;
        }
        s_->ready.notify_all();
        s_.reset();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        close();
        s_ = std::move(o.s_);
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The next queued message, or nothing when the queue is empty (also when disconnected).
    std::optional<T> try_recv() {
        std::lock_guard lock(s_->mutex);
        return pop_locked();
    }

    // Waits up to `timeout` for a message; nothing on time-out or when disconnected and empty.
    std::optional<T> recv_timeout(std::chrono::milliseconds timeout) {
        std::unique_lock lock(s_->mutex);
        s_->ready.wait_for(lock, timeout, [&] { return !s_->queue.empty() || s_->senders == 0; });
        return pop_locked();
    }

    // True when every sender is gone (queued messages may still be waiting).
    bool disconnected() const {
        std::lock_guard lock(s_->mutex);
        return s_->senders == 0;
    }

    // Drops every queued message.
    void clear() {
        std::lock_guard lock(s_->mutex);
        s_->queue.clear();
    }

private:
    std::optional<T> pop_locked() {
        if (s_->queue.empty()) return std::nullopt;
        T v = std::move(s_->queue.front());
        s_->queue.pop_front();
        return v;
    }
    void close() {
        if (!s_) return;
        std::lock_guard lock(s_->mutex);
        s_->receiver_alive = false;
        s_->queue.clear();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zr
