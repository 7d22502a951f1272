// Unit tests of the gzip layer: streams made with zlib here (and by gzip
// itself for a real file), read in reads of many sizes, whole, cut,
// damaged, and over a source whose reads fail.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "gzip_input.h"
#include "unit_util.h"

namespace {

// Compresses s as one gzip member.
std::string gzip_member(const std::string &s, int level = 6)
{
	return deflate_with(s, 15 + 16, level);
}

// Bytes that compress somewhat, as a font does: the same for each seed.
std::string sample(size_t n, unsigned seed)
{
	std::mt19937 rng(seed);
	std::string s(n, '\0');
	for (char &c : s)
		c = (char)(rng() % 8 == 0 ? rng() : 0);
	return s;
}

// A source of compressed bytes: each read gives at most chunk bytes; the
// read after fail_after bytes fails with fail_errno.
struct source {
	std::string data;
	size_t chunk = 1 << 20;
	size_t at = 0;
	size_t fail_after = (size_t)-1;
	int fail_errno = EIO;
};

ssize_t read_source(void *ctx, char *p, size_t n)
{
	source *s = (source *)ctx;
	if (s->at >= s->fail_after) {
		errno = s->fail_errno;
		return -1;
	}
	n = std::min({ n, s->chunk, s->data.size() - s->at, s->fail_after - s->at });
	memcpy(p, s->data.data() + s->at, n);
	s->at += n;
	return (ssize_t)n;
}

// What reading the whole source gave: the bytes until the first 0 or -1,
// the last result, its errno and gzip_error.
struct inflated {
	std::string data;
	ssize_t last;
	int err;
	std::string error;
	bool past_most;
};

inflated inflate_all(source &src, size_t out_chunk = 4096, uint64_t most = UINT64_MAX)
{
	gzip_reader *g = gzip_open(read_source, &src, most);
	EXPECT_NE(g, nullptr);
	inflated r;
	std::string buf(out_chunk, '\0');
	for (;;) {
		errno = 0;
		r.last = gzip_read(g, &buf[0], out_chunk);
		r.err = errno;
		if (r.last <= 0)
			break;
		EXPECT_LE((size_t)r.last, out_chunk);
		r.data.append(buf, 0, (size_t)r.last);
	}
	r.error = gzip_error(g);
	r.past_most = gzip_past_most(g);
	gzip_close(g);
	return r;
}

inflated inflate_bytes(const std::string &gz, size_t in_chunk = 1 << 20, size_t out_chunk = 4096,
                       uint64_t most = UINT64_MAX)
{
	source src;
	src.data = gz;
	src.chunk = in_chunk;
	return inflate_all(src, out_chunk, most);
}

TEST(Gzip, WholeStreamsInReadsOfAnySize)
{
	std::string big = sample(300000, 1), small = sample(1000, 2);
	struct { const char *what; std::string gz, plain; } cases[] = {
		{ "one member", gzip_member(big), big },
		{ "stored, no compression", gzip_member(small, 0), small },
		{ "empty member", gzip_member(""), "" },
		{ "three members", gzip_member(small) + gzip_member(big) + gzip_member("tail"), small + big + "tail" },
		{ "an empty member between two", gzip_member("ab") + gzip_member("") + gzip_member("cd"), "abcd" },
		// As gzip -d: what follows the last member and is no member is ignored.
		{ "zeros after the member", gzip_member(small) + std::string(100, '\0'), small },
		{ "garbage after the member", gzip_member(small) + "garbage", small },
		{ "a lone 1f after the member", gzip_member(small) + "\x1f", small },
		{ "1f, then no 8b, after the member", gzip_member(small) + "\x1f" "abc", small },
		{ "8b not after 1f, after the member", gzip_member(small) + std::string("\x00\x8b" "abc", 5), small },
	};
	for (const auto &c : cases)
		for (size_t in_chunk : { (size_t)1, (size_t)7, (size_t)1 << 20 })
			for (size_t out_chunk : { (size_t)1, (size_t)100, (size_t)65536 }) {
				if (c.plain.size() > 10000 && in_chunk == 1 && out_chunk == 1)
					continue;  // the same paths as the small files, slowly
				inflated r = inflate_bytes(c.gz, in_chunk, out_chunk);
				EXPECT_EQ(r.last, 0) << c.what << " " << in_chunk << " " << out_chunk << ": " << r.error;
				EXPECT_TRUE(r.data == c.plain) << c.what << " " << in_chunk << " " << out_chunk;
				EXPECT_EQ(r.error, "") << c.what;
			}
}

TEST(Gzip, EveryPrefixCutShort)
{
	std::string plain = sample(3000, 3);
	std::string one = gzip_member(plain);
	std::string two = one + gzip_member("second");
	for (size_t n = 0; n < two.size(); n++) {
		inflated r = inflate_bytes(two.substr(0, n), n % 3 + 1, n % 5 + 1);
		if (n == one.size() || n == one.size() + 1) {
			// Cut where the first member ends: that member, whole; the
			// second's first byte alone is no member, garbage ignored.
			EXPECT_EQ(r.last, 0);
			EXPECT_TRUE(r.data == plain);
			continue;
		}
		ASSERT_EQ(r.last, -1) << n;
		EXPECT_EQ(r.err, EINVAL) << n;
		EXPECT_EQ(r.error, "unexpected end of file") << n;
		EXPECT_TRUE(plain.compare(0, std::min(r.data.size(), plain.size()), r.data, 0,
		                          std::min(r.data.size(), plain.size())) == 0)
			<< n;
	}
}

TEST(Gzip, DamagedStreams)
{
	std::string plain = sample(5000, 4);
	std::string gz = gzip_member(plain);
	std::string crc = gz, length = gz, header = gz, block = gz;
	crc[gz.size() - 6] ^= 0x01;     // the CRC-32 in the trailer
	length[gz.size() - 1] ^= 0x01;  // the length in the trailer
	header[2] = 7;                  // a compression method other than deflate
	block[10] = (char)0x07;         // the first block: final, type 3
	struct { const char *what; std::string gz, error; } cases[] = {
		{ "CRC", crc, "incorrect data check" },
		{ "length", length, "incorrect length check" },
		{ "method", header, "unknown compression method" },
		{ "block type", block, "invalid block type" },
		{ "not gzip", "plain text, not compressed at all", "incorrect header check" },
		{ "a damaged second member", gzip_member("first") + crc, "incorrect data check" },
		{ "nothing at all", "", "unexpected end of file" },
	};
	for (const auto &c : cases) {
		inflated r = inflate_bytes(c.gz, 100, 100);
		EXPECT_EQ(r.last, -1) << c.what;
		EXPECT_EQ(r.err, EINVAL) << c.what;
		EXPECT_EQ(r.error, c.error) << c.what;
	}
}

// The members together give at most `most` bytes: exactly that many
// are whole; one more fails the read after the most, with EFBIG.
TEST(Gzip, InflatesNoMoreThanItsMost)
{
	const std::string plain = sample(10000, 6);
	struct { const char *what; std::string gz; } cases[] = {
		{ "one member", gzip_member(plain) },
		{ "two members", gzip_member(plain.substr(0, 3000)) + gzip_member(plain.substr(3000)) },
		{ "an empty member last", gzip_member(plain) + gzip_member("") },
	};
	for (const auto &c : cases)
		for (size_t out_chunk : { (size_t)1, (size_t)999, (size_t)65536 }) {
			inflated whole = inflate_bytes(c.gz, 100, out_chunk, plain.size());
			EXPECT_EQ(whole.last, 0) << c.what << " " << out_chunk;
			EXPECT_TRUE(whole.data == plain) << c.what << " " << out_chunk;
			EXPECT_FALSE(whole.past_most) << c.what;
			inflated cut = inflate_bytes(c.gz, 100, out_chunk, plain.size() - 1);
			EXPECT_EQ(cut.last, -1) << c.what << " " << out_chunk;
			EXPECT_EQ(cut.err, EFBIG) << c.what;
			EXPECT_TRUE(cut.past_most) << c.what;
			EXPECT_EQ(cut.error, "") << c.what;
			EXPECT_TRUE(cut.data == plain.substr(0, plain.size() - 1)) << c.what << " " << out_chunk;
		}
}

TEST(Gzip, FailedReadPassesItsErrno)
{
	std::string gz = gzip_member(sample(20000, 5));
	for (size_t after : { (size_t)0, (size_t)5, gz.size() / 2, gz.size() - 1 })
		for (int e : { EIO, EISDIR }) {
			source src;
			src.data = gz;
			src.chunk = 64;
			src.fail_after = after;
			src.fail_errno = e;
			inflated r = inflate_all(src, 1000);
			EXPECT_EQ(r.last, -1) << after;
			EXPECT_EQ(r.err, e) << after;
			EXPECT_EQ(r.error, "") << after;
		}
}

// zlib counts in 32 bits: a read asked for more than that still says
// how much it gave.
TEST(Gzip, ReadLargerThanZlibCounts)
{
	if (sizeof(size_t) < 8)
		GTEST_SKIP() << "size_t holds no more than 32 bits";
	source src;
	src.data = gzip_member("ten bytes!");
	gzip_reader *g = gzip_open(read_source, &src, UINT64_MAX);
	char buf[64];
	EXPECT_EQ(gzip_read(g, buf, ((size_t)1 << 32) + sizeof buf), 10);
	EXPECT_EQ(std::string(buf, 10), "ten bytes!");
	EXPECT_EQ(gzip_read(g, buf, ((size_t)1 << 32) + sizeof buf), 0);
	gzip_close(g);
}

// A shipped .psf.gz as gzip -dc inflates it.
TEST(Gzip, RealFileAsGzipInflatesIt)
{
	const char *path = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
	std::string gz, plain;
	FILE *f = fopen(path, "rb");
	ASSERT_NE(f, nullptr);
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, f)) > 0)
		gz.append(buf, n);
	fclose(f);
	FILE *p = popen((std::string("gzip -dc ") + path).c_str(), "r");
	ASSERT_NE(p, nullptr);
	while ((n = fread(buf, 1, sizeof buf, p)) > 0)
		plain.append(buf, n);
	ASSERT_EQ(pclose(p), 0);
	ASSERT_GT(plain.size(), 4000u);
	for (size_t chunk : { (size_t)1, (size_t)4096 }) {
		inflated r = inflate_bytes(gz, chunk, 333);
		EXPECT_EQ(r.last, 0);
		EXPECT_TRUE(r.data == plain);
	}
}

}  // namespace
