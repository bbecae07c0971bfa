// The codec's log lines and its allocation failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/EntropyCoder.h"
#include "codec/SGCompressor.h"
#include "codec/Zip.h"
#include "foundations/Allocation.h"
#include "foundations/Log.h"
#include "support/TempDir.h"

namespace {

// Logs to a file of a fresh directory for the life of the object.
struct LogFile {
    osk::test::TempDir dir;
    std::string path = dir.file("log.txt");
    LogFile() { setLogPath(path.c_str(), true); }
    ~LogFile() {
        setLogPath("", false);
        osk::failAllocationsAfter(-1);
    }
    std::string text() const { return osk::test::readTextFile(path); }
};

const std::vector<std::uint8_t> kCoded = {0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x70, 0x4B};

TEST(CodecMessages, DecoderAllocationFailures) {
    LogFile log;
    EntropyCoder coder;
    osk::failAllocationsAfter(0, 1);
    EXPECT_FALSE(coder.InitDecoder(kCoded.data(), std::int64_t(kCoded.size()), 4));
    osk::failAllocationsAfter(1, 1);
    EXPECT_FALSE(coder.InitDecoder(kCoded.data(), std::int64_t(kCoded.size()), 4));
    osk::failAllocationsAfter(-1);
    EXPECT_TRUE(coder.InitDecoder(kCoded.data(), std::int64_t(kCoded.size()), 4));
    EXPECT_NE(log.text().find("Encode InitDecoder srt failed!\n"), std::string::npos);
    EXPECT_NE(log.text().find("Encode InitDecoder tree failed!\n"), std::string::npos);
}

TEST(CodecMessages, RunOverrunAndZip) {
    LogFile log;
    EntropyCoder coder;
    const std::vector<std::uint8_t> run = {0x04, 0xFC, 0xFF, 0xFF, 0xFF, 0x0B};
    ASSERT_TRUE(coder.InitDecoder(run.data(), 6, 3));
    std::vector<std::int32_t> values(3);
    coder.DecodeAndExpand(values.data(), 3, 0);
    std::vector<std::uint8_t> junk = {1, 2, 3};
    std::vector<std::uint8_t> out(4);
    EXPECT_FALSE(unzipBuffer(junk.data(), 3, out.data(), 4));
    EXPECT_EQ(log.text(),
              "DecodeAndExpand - constant sequence longer than expected\n"
              "Error decompressing Zip (-3)\n");
}

TEST(CodecMessages, EncoderMessages) {
    LogFile log;
    SGCompressor<1> codec;
    const std::int32_t dims[] = {1 << 20};
    std::vector<float> values(1 << 20, 0.0f);
    values[5] = 1.0f;
    osk::failAllocationsAfter(1, 1);  // the record's output grows first, then the integers
    EXPECT_EQ(codec.Compress(values.data(), dims, 8, 0.0f, 0), 0);
    osk::failAllocationsAfter(-1);
    EXPECT_NE(log.text().find("Can't allocate 4 MB for compression"), std::string::npos);

    // The table of counts cannot be had (nor its retry): no record at all, not one without its
    // stream.
    osk::failAllocationsAfter(2, 2);  // the integers and the stream buffer succeed
    EXPECT_EQ(codec.Compress(values.data(), dims, 8, 0.0f, 0), 0);
    osk::failAllocationsAfter(-1);
    EXPECT_EQ(codec.outputBytes().Count(), 0);
    EXPECT_NE(log.text().find("Encode newZeroedArray rates failed!\n"), std::string::npos);

    EntropyCoder coder;
    std::vector<std::int32_t> eight = {0, 1, 2, 3, 4, 5, 6, 7};
    coder.Encode(eight.data(), 8);
    EXPECT_NE(log.text().find("Encode directsz<compsz! directsz=4, compsz="), std::string::npos);
}

// 256 values spread over 17 bits, each twice: the estimate (a quarter byte per table entry)
// takes the coded form, whose table of 18 bits an entry then outgrows the direct form (1088
// bytes, limit 1096) while the codes are written: the direct form after all, and the message
// with the size at the first word that reached the limit.
TEST(CodecMessages, CodedFormOutgrowingTheDirectOne) {
    LogFile log;
    std::vector<std::int32_t> values;
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 256; ++k) values.push_back(257 * k);
    EntropyCoder coder;
    const std::int64_t length = coder.Encode(values.data(), values.size());
    ASSERT_EQ(length, 1096);  // 8 + 32 + 512 x 17 bits, in whole words
    EXPECT_EQ(std::uint8_t(coder.outputBytes()[0]), 17);
    EXPECT_EQ(log.text(), "WriteWord exceeded! output.count()=1096, bufferLimit=1096\n");
}

}  // namespace
