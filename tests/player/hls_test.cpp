#include "player/hls.h"

#include <gtest/gtest.h>

#include "cinaro/cinaro_fixtures.h"
#include "common/text.h"

namespace zr {
namespace {

using test::FakeCurl;
using test::StderrCapture;

TEST(Hls, RewriteMakesEntriesAbsolute) {
    const std::string url = "https://cdn.test:8443/dir/index.m3u8";
    const std::string playlist =
        "#EXTM3U\r\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\r\n"
        "  seg1.ts  \r\n"
        "\r\n"
        "   \n"
        "/abs/seg2.ts\n"
        "https://other.test/seg3.ts\n"
        "http://other.test/seg4.ts\n"
        "HTTPS://caps.test/seg5.ts\n"
        "\xff" "bad.ts";  // no final line feed; an invalid byte becomes U+FFFD
    EXPECT_EQ(rewrite_playlist(playlist, url),
              "#EXTM3U\n"
              "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n"
              "https://cdn.test:8443/dir/seg1.ts\n"
              "https://cdn.test:8443/abs/seg2.ts\n"
              "https://other.test/seg3.ts\n"
              "http://other.test/seg4.ts\n"
              "https://cdn.test:8443/dir/HTTPS://caps.test/seg5.ts\n"
              "https://cdn.test:8443/dir/\xEF\xBF\xBD" "bad.ts\n");
    EXPECT_EQ(rewrite_playlist("\n \r\n\t\n", url), "");
    // A character cut short is one invalid sequence and becomes a single U+FFFD.
    EXPECT_EQ(rewrite_playlist("#T\xE1\xBA\n", url), "#T\xEF\xBF\xBD\n");
}

TEST(Hls, BaseAndOrigin) {
    // The base ends at the last "/" even inside the query; the origin is scheme and host.
    EXPECT_EQ(playlist_base("http://h/v/index.m3u8?p=a/b"), "http://h/v/index.m3u8?p=a/");
    EXPECT_EQ(rewrite_playlist("s.ts\n/r.ts\n", "http://h/v/index.m3u8?p=a/b"),
              "http://h/v/index.m3u8?p=a/s.ts\nhttp://h/r.ts\n");
    EXPECT_EQ(playlist_base("nohost"), "nohost");
    // Without a "/" after the host the base (here up to the scheme's "//") stands in for the origin.
    EXPECT_EQ(rewrite_playlist("/r.ts\n", "http://h?f=m3u8"), "http:///r.ts\n");
    EXPECT_EQ(rewrite_playlist("/r.ts\n", "httpm3u8"), "httpm3u8/r.ts\n");
}

TEST(Hls, PreparedPlaylistIsWrittenIntoThePlayerFolder) {
    FakeCurl curl(R"(printf '#EXTM3U\nseg1.ts\n')");
    test::TempDir tmp;
    const std::string dir = tmp.file("trimui_player/sub");
    StderrCapture log;
    const std::optional<std::string> path = prepare_hls_playlist("https://cdn.test/v/index.m3u8", dir);
    ASSERT_EQ(path, dir + "/stream.m3u8");
    EXPECT_EQ(read_file(*path), "#EXTM3U\nhttps://cdn.test/v/seg1.ts\n");
    EXPECT_EQ(curl.calls(), (std::vector<std::vector<std::string>>{
                                {"-k", "-s", "-L", "--connect-timeout", "5", "--max-time", "10",
                                 "https://cdn.test/v/index.m3u8"}}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[Player] Successfully prepared local rewritten HLS playlist: " +
                                                    *path});

    // A format parameter in the query is enough to count as a playlist.
    EXPECT_TRUE(prepare_hls_playlist("http://cdn.test/play?format=m3u8", dir));
    // An answer of blank lines gives an empty file, played all the same.
    FakeCurl blank(R"(printf '\n  \n')");
    ASSERT_TRUE(prepare_hls_playlist("http://cdn.test/v.m3u8", dir));
    EXPECT_EQ(read_file(dir + "/stream.m3u8"), "");
}

TEST(Hls, OtherUrlsAndFailuresPlayTheUrlUnchanged) {
    test::TempDir tmp;
    {
        FakeCurl curl(R"(printf '#EXTM3U\n')");
        for (const char* url : {"HTTPS://cdn.test/v.m3u8", "https://cdn.test/v.mp4", "rtmp://cdn.test/v.m3u8", "-m3u8"})
            EXPECT_FALSE(prepare_hls_playlist(url, tmp.path())) << url;
        EXPECT_TRUE(curl.calls().empty());
    }
    for (const char* behaviour : {"printf 'x'; exit 22", "exit 0"}) {
        FakeCurl curl(behaviour);
        StderrCapture log;
        EXPECT_FALSE(prepare_hls_playlist("http://cdn.test/v.m3u8", tmp.path())) << behaviour;
        EXPECT_TRUE(log.lines().empty());
    }
    // A folder that cannot be written to.
    FakeCurl curl(R"(printf '#EXTM3U\n')");
    const std::string blocker = tmp.write("file", "");
    EXPECT_FALSE(prepare_hls_playlist("http://cdn.test/v.m3u8", blocker));
}

}  // namespace
}  // namespace zr
