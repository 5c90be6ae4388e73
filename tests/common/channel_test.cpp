/*
 * Tests the Sender/Receiver pair from make_channel: first-in first-out delivery, copyable senders,
 * disconnection once every sender is gone, send failing once the receiver is gone, and
 * per-producer order with several threads.
 */
#include "common/channel.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zr {
namespace {

TEST(Channel, DeliversInOrderAndReportsDisconnection) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_FALSE(rx.try_recv());
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(tx.send(2));
    {
        // A copy is one more live sender, so the receiver stays connected until both the copy and
        // the original are gone.
        Sender<int> tx2 = tx;
        EXPECT_TRUE(tx2.send(3));
    }
    EXPECT_FALSE(rx.disconnected());
    { auto gone = std::move(tx); }
    EXPECT_TRUE(rx.disconnected());
    EXPECT_EQ(rx.try_recv(), 1);  // queued messages survive the senders
    EXPECT_EQ(rx.try_recv(), 2);
    EXPECT_EQ(rx.try_recv(), 3);
    EXPECT_FALSE(rx.try_recv());
    EXPECT_FALSE(rx.recv_timeout(std::chrono::milliseconds(1000)));  // returns at once when disconnected
}

TEST(Channel, SendToAGoneReceiverIsDropped) {
    auto [tx, rx] = make_channel<std::string>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send("lost"));
}

TEST(Channel, ManyProducersOneConsumer) {
    auto [tx, rx] = make_channel<int>();
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread gets its own copy of tx. After main's copy is dropped below, the channel
        // disconnects only when every producer thread has finished.
        producers.emplace_back([t, tx = tx] {
            for (int i = 0; i < kEach; ++i) tx.send(t * kEach + i);
        });
    }
    { auto mine = std::move(tx); }
    std::vector<int> last(kThreads, -1);
    int received = 0;
    while (received < kThreads * kEach) {
        auto v = rx.recv_timeout(std::chrono::milliseconds(2000));
        ASSERT_TRUE(v);
        // Each value is t*kEach+i, so dividing by kEach gives back the producer index; for
        // example, 4001 / 2000 = 2.
        const int t = *v / kEach;
        EXPECT_GT(*v, last[t]);  // each producer's messages keep their order
        last[t] = *v;
        ++received;
    }
    for (auto& p : producers) p.join();
    EXPECT_TRUE(rx.disconnected());
}

}  // namespace
}  // namespace zr
