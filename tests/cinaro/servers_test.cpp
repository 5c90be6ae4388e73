/*
 * Tests how episodes are grouped by server name. episodes_named builds numbered episodes that
 * differ only in serverName. The tests expect server_names to trim names, drop duplicates, replace
 * blank or absent names with "Server 1" and order the result by source class and then by first
 * appearance. server_priority_less compares classes alone, and episode_server_name trims or falls
 * back. server_episodes picks out one server's episodes in document order and returns them
 * unmodified.
 */
#include "cinaro/servers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zr {
namespace {

using Names = std::vector<std::optional<std::string>>;

// One episode per server name, numbered from 1 in list order.
std::vector<Episode> episodes_named(const Names& names) {
    std::vector<Episode> out;
    for (const auto& n : names) {
        // Computed before push_back, so the first episode is number 1 and title and url follow the
        // number. n is stored as given, nullopt included.
        const auto number = static_cast<uint32_t>(out.size() + 1);
        out.push_back(Episode{number, "Tập " + std::to_string(number), "https://v/" + std::to_string(number), n});
    }
    return out;
}

// Lets tests compare which episodes were picked without comparing whole structs.
std::vector<uint32_t> numbers(const std::vector<Episode>& episodes) {
    std::vector<uint32_t> out;
    for (const Episode& e : episodes) out.push_back(e.number);
    return out;
}

struct ServerCase {
    const char* what;
    Names episodes;
    std::vector<std::string> servers;
};

TEST(ServerNames, OrderAndNormalisation) {
    const std::string nbsp = "\xC2\xA0";
    // The four trimming inputs are all expected to collapse into one "Ophim". An empty list yields
    // one default name rather than no names.
    const ServerCase cases[] = {
        {"blank and absent names collapse into Server 1",
         {std::nullopt, "", "   ", "Server 1", " Server 1 "},
         {"Server 1"}},
        {"class order, first-seen order within a class",
         {"Server 1", "VSMOV #2", "Ophim", "KKPhim Vietsub", "VSMOV"},
         {"Ophim", "KKPhim Vietsub", "VSMOV #2", "VSMOV", "Server 1"}},
        {"ZRP is a catalogue source too", {"Khác", "ZRP", "VSMOV"}, {"ZRP", "VSMOV", "Khác"}},
        {"classes are case-sensitive", {"ophim", "Ophim", "KKPHIM", "vsmov"}, {"Ophim", "ophim", "KKPHIM", "vsmov"}},
        {"the lower class wins when a name holds two", {"VSMOV", "VSMOV Ophim"}, {"VSMOV Ophim", "VSMOV"}},
        {"inner white space is part of the name", {"Server 1", "Server  1"}, {"Server 1", "Server  1"}},
        {"a trailing no-break space or line feed is trimmed",
         {"Ophim" + nbsp, "Ophim\n", "Ophim", "\xE3\x80\x80Ophim"},
         {"Ophim"}},
        {"no episodes", {}, {"Mặc định"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server_names(episodes_named(c.episodes)), c.servers) << c.what;
    }
}

// Returns true only when the first name's class ranks strictly above the second's. Ophim and
// KKPhim share a class, so both orders give false. "xxZRPxx" still counts as ZRP, while lowercase
// "kkphim" ranks no higher than "Server 1".
TEST(ServerPriorityLess, ComparesSourceClassesOnly) {
    EXPECT_TRUE(server_priority_less("Ophim", "VSMOV"));
    EXPECT_TRUE(server_priority_less("VSMOV", "Server 1"));
    EXPECT_TRUE(server_priority_less("xxZRPxx", "Mặc định"));
    EXPECT_FALSE(server_priority_less("KKPhim", "Ophim"));
    EXPECT_FALSE(server_priority_less("Ophim", "KKPhim"));
    EXPECT_FALSE(server_priority_less("Server 1", "VSMOV"));
    EXPECT_FALSE(server_priority_less("kkphim", "Server 1"));
}

TEST(EpisodeServerName, TrimsOrDefaults) {
    EXPECT_EQ(episode_server_name(Episode{1, "a", "u", std::nullopt}), "Server 1");
    // Whitespace only, like an absent name, falls back to "Server 1".
    EXPECT_EQ(episode_server_name(Episode{1, "a", "u", "\t\n"}), "Server 1");
    EXPECT_EQ(episode_server_name(Episode{1, "a", "u", " VSMOV \xC2\xA0"}), "VSMOV");
}

TEST(ServerEpisodes, PicksOneServerInDocumentOrderAndKeepsEpisodesWhole) {
    const auto blank = episodes_named({std::nullopt, "", "   ", "Server 1", " Server 1 "});
    // Comparing with the input shows that absent and blank names are matched as "Server 1" but not
    // rewritten.
    const auto all = server_episodes(blank, "Server 1");
    EXPECT_EQ(all, blank);  // serverName untouched, an absent one still absent

    // KKPhim episodes 1, 2, 3 sit between VSMOV ones and keep their order.
    std::vector<Episode> mixed = {
        {10, "V1", "u", "VSMOV"}, {1, "K1", "u", "KKPhim"}, {11, "V2", "u", "VSMOV"},
        {2, "K2", "u", "KKPhim\n"}, {3, "K3", "u", "KKPhim"}, {12, "V3", "u", "VSMOV"},
    };
    // Names are matched after trimming, so "KKPhim\n" is selected, and the next check shows it
    // comes back untrimmed.
    EXPECT_EQ(numbers(server_episodes(mixed, "KKPhim")), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(server_episodes(mixed, "KKPhim")[1].serverName, "KKPhim\n");
    EXPECT_EQ(numbers(server_episodes(mixed, "VSMOV")), (std::vector<uint32_t>{10, 11, 12}));

    // The default name matches nothing in a non-empty list, and matching is case-sensitive.
    EXPECT_TRUE(server_episodes(mixed, "Mặc định").empty());
    EXPECT_TRUE(server_episodes(mixed, "kkphim").empty());
    EXPECT_TRUE(server_episodes({}, "Mặc định").empty());
}

}  // namespace
}  // namespace zr
