/*
 * Drives CCommandChannel against the simulated keypad and bus of SimChannelFixture and checks both
 * the packets it puts on the wire and the codes it returns. Each packet is 64 bytes: byte 0 is 4,
 * bytes 1–2 hold a little-endian sum of bytes 3 to 63, byte 3 is the command, byte 4 the chunk
 * length, bytes 5–6 a 16-bit little-endian offset, and data starts at byte 8. SetMode(2) selects
 * the receiver, which splits most transfers into 24-byte chunks, while the cable uses 56. Calls
 * return 1 on success, 0 when nothing was sent or no echo came, and negative codes for failed
 * writes and device statuses. Later tests inject faults, late replies and a second thread to pin
 * these codes and which reply belongs to which exchange.
 */
#include "SimChannelFixture.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vpc::hid::CCommandChannel;
using vpc::hid::CommandPacket;
using vpc::sim::SimFault;
using vpc::sim::SimFaultKind;
using vpc::sim::SimLink;
using vpc::sim::SimRegion;

namespace vpc::test {
namespace {

// Builds the expected 64-byte packet: the listed head bytes followed by zeros.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> head) {
    std::vector<std::uint8_t> packet(64, 0);
    std::size_t i = 0;
    for (int b : head)
        packet[i++] = static_cast<std::uint8_t>(b);
    return packet;
}

TEST(CommandPacketTest, BeginSessionBytesAndChecksum) {
    // Command 0x01 sits in byte 3. The sum of bytes 3 to 63 is 1, so the checksum bytes read 0x01,
    // 0x00.
    CommandPacket packet = CommandPacket::Make(0x01);
    packet.UpdateChecksum();
    EXPECT_EQ(std::vector<std::uint8_t>(packet.bytes.begin(), packet.bytes.end()),
              Bytes({0x04, 0x01, 0x00, 0x01}));
}

TEST(CommandPacketTest, ChecksumCoversEveryByteFrom3AndWraps) {
    CommandPacket packet = CommandPacket::Make(0xFF);
    std::fill(packet.bytes.begin() + 3, packet.bytes.end(), 0xFF);
    packet.UpdateChecksum();
    // 61 bytes of 0xFF = 15555 = 0x3CC3
    EXPECT_EQ(packet.Checksum(), 0x3CC3);
    // SetOffset writes the offset little-endian into bytes 5 and 6 without updating the checksum,
    // so the stored sum no longer matches the bytes.
    packet.SetOffset(0x1234);
    EXPECT_EQ(packet.bytes[5], 0x34);
    EXPECT_EQ(packet.bytes[6], 0x12);
    EXPECT_FALSE(packet.HasValidChecksum());
}

// A fresh channel reports mode 0 with a 24-byte chunk. After any SetMode, argument 2 gives mode 1
// with 24-byte chunks, and every other value, negative and out-of-range ones included, gives mode
// 0 with 56.
TEST(CommandChannelStateTest, ConstructionAndModes) {
    auto bus = sim::CSimHidBackend::Create();
    CCommandChannel channel(bus);
    EXPECT_EQ(channel.GetBlockSize(), 512);
    EXPECT_FALSE(channel.IsBusy());
    EXPECT_FALSE(channel.IsEnabled());
    EXPECT_EQ(channel.GetMode(), 0);
    EXPECT_EQ(channel.GetChunkSize(), 24);
    struct Case {
        int argument;
        int mode;
        int chunk;
    };
    for (const Case c :
         {Case{2, 1, 24}, Case{1, 0, 56}, Case{0, 0, 56}, Case{7, 0, 56}, Case{-1, 0, 56}}) {
        channel.SetMode(c.argument);
        EXPECT_EQ(channel.GetMode(), c.mode) << c.argument;
        EXPECT_EQ(channel.GetChunkSize(), c.chunk) << c.argument;
    }
    // The block size is capped at 512; a refused value leaves the old size in place.
    EXPECT_FALSE(channel.SetBlockSize(513));
    EXPECT_EQ(channel.GetBlockSize(), 512);
    EXPECT_TRUE(channel.SetBlockSize(63));
    EXPECT_EQ(channel.GetBlockSize(), 63);
    // Restored so that later steps start from the default.
    EXPECT_TRUE(channel.SetBlockSize(512));
}

// The first packet each command puts on the wire (wired mode, factory memory).
TEST_F(SimChannelTest, PacketBytesOfEveryCommand) {
    std::array<std::uint8_t, 512> buffer{};
    std::array<std::uint8_t, 512> source{}; // WriteKeyTable reads a whole block
    std::iota(source.begin(), source.end(), 1);
    struct Case {
        const char* name;
        std::function<int()> call;
        // The checksum bytes in head are either the expected sum or 0, which means "compute it".
        // For WriteParamMemory, for example, 0x06 + 3 + 2 + 1 plus the data bytes 1, 2 and 3 gives
        // 0x12.
        std::vector<std::uint8_t> head; // bytes 0..7 of the first packet
        std::size_t dataBytes;          // data bytes copied from source
    };
    const std::vector<Case> cases = {
        {"BeginSession",
         [&] { return channel->BeginSession(); },
         {4, 0x01, 0, 0x01, 0, 0, 0, 0},
         0},
        {"EndSession", [&] { return channel->EndSession(); }, {4, 0x02, 0, 0x02, 0, 0, 0, 0}, 0},
        {"ReadInfoBlock",
         [&] { return channel->ReadInfoBlock(buffer.data()); },
         {4, 0x25, 0, 0x03, 34, 0, 0, 0},
         0},
        {"ReadParamMemory",
         [&] { return channel->ReadParamMemory(buffer.data(), 64, 128); },
         {4, 0xBD, 0, 0x05, 56, 128, 0, 0},
         0},
        {"WriteParamMemory",
         [&] { return channel->WriteParamMemory(source.data(), 3, 0x102); },
         {4, 0x12, 0, 0x06, 3, 2, 1, 0},
         3},
        {"ReadKeyTable",
         [&] { return channel->ReadKeyTable(buffer.data()); },
         {4, 0x3F, 0, 0x07, 56, 0, 0, 0},
         0},
        {"WriteKeyTable",
         [&] { return channel->WriteKeyTable(source.data(), 0); },
         {4, 0, 0, 0x09, 56, 0, 0, 0},
         56},
        {"WriteKeyColours",
         [&] { return channel->WriteKeyColours(source.data(), 6, 2, 384); },
         {4, 0, 0, 0x0B, 6, 0x00, 0x03, 0},
         6},
        {"WriteLightFrame",
         [&] { return channel->WriteLightFrame(source.data(), 63); },
         {4, 0, 0, 0x12, 56, 0, 0, 0},
         56},
        {"WriteMacroData",
         [&] { return channel->WriteMacroData(source.data(), 10); },
         {4, 0, 0, 0x15, 10, 0, 0, 0},
         10},
        {"WriteShootData",
         [&] { return channel->WriteShootData(source.data(), 10); },
         {4, 0, 0, 0x17, 10, 0, 0, 0},
         10},
        {"ReadStatusBlock",
         [&] { return channel->ReadStatusBlock(buffer.data(), 6, 0); },
         {4, 0x20, 0, 0x1A, 6, 0, 0, 0},
         0},
        {"ReadKeyLightMap",
         [&] { return channel->ReadKeyLightMap(buffer.data()); },
         {4, 0x53, 0, 0x1B, 56, 0, 0, 0},
         0},
        {"NotifyLightControl",
         [&] { return channel->NotifyLightControl(); },
         {4, 0x1C, 0, 0x1C, 0, 0, 0, 0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keypad->ClearPacketLog();
        // block writes need an open session in the device
        if (c.head[3] == 0x06 || c.head[3] == 0x09 || c.head[3] == 0x15) {
            ASSERT_EQ(channel->BeginSession(), 1);
        }
        if (c.head[3] == 0x02) {
            ASSERT_EQ(channel->BeginSession(), 1);
        }
        // Cleared again so that the session's opening packet is not taken for the command's first
        // packet.
        keypad->ClearPacketLog();
        EXPECT_EQ(c.call(), 1);
        const auto sent = keypad->AcceptedPackets();
        ASSERT_FALSE(sent.empty());
        std::vector<std::uint8_t> expected(64, 0);
        std::copy(c.head.begin(), c.head.end(), expected.begin());
        // Only the data bytes the command copies land from byte 8 on, so the checksum over the
        // whole packet includes them.
        std::copy(source.begin(), source.begin() + static_cast<long>(c.dataBytes),
                  expected.begin() + 8);
        const std::uint16_t sum = CommandPacket::ComputeChecksum(expected.data());
        // A cross-check of the table itself, so that a wrong hand-written sum fails here and is
        // not silently recomputed.
        if (c.head[1] != 0) { // where the table gives the checksum, it must agree
            EXPECT_EQ(sum, c.head[1] | (c.head[2] << 8));
        }
        expected[1] = static_cast<std::uint8_t>(sum & 0xFF);
        expected[2] = static_cast<std::uint8_t>(sum >> 8);
        EXPECT_EQ(sent.front().bytes, expected);
        // Closes any session the command left open, so that the next case starts without one.
        if (keypad->InSession()) {
            ASSERT_EQ(channel->EndSession(), 1);
        }
    }
}

TEST_F(SimChannelTest, QueryWirelessLinkPacketAndAnswers) {
    // In wired mode the link is reported up without asking the device.
    EXPECT_TRUE(channel->QueryWirelessLink()); // wired: true without sending
    EXPECT_TRUE(keypad->PacketLog().empty());
    UseReceiver();
    EXPECT_TRUE(channel->QueryWirelessLink());
    const auto sent = keypad->AcceptedPackets();
    ASSERT_EQ(sent.size(), 1u);
    // The link query is command 0xAA with no data, so the checksum is also 0xAA, and it goes out
    // on the receiver's link.
    EXPECT_EQ(sent[0].bytes, Bytes({4, 0xAA, 0, 0xAA}));
    EXPECT_EQ(sent[0].link, SimLink::Receiver);
    keypad->SetWirelessLink(false);
    EXPECT_FALSE(channel->QueryWirelessLink());
}

struct ChunkCase {
    const char* name;
    int mode; // argument of SetMode
    std::function<int(CCommandChannel&)> call;
    // Each pair is byte 4 of a packet and the offset in bytes 5–6. A receiver read of 64 bytes at
    // 128, for example, splits as 24 at 128, 24 at 152 and 16 at 176.
    std::vector<std::pair<int, int>> chunks; // (length, offset)
};

TEST_F(SimChannelTest, ChunkCountsAndOffsets) {
    // Static, because the lambdas capture nothing and can still use objects with static storage.
    static std::array<std::uint8_t, 512> buffer{};
    static std::array<std::uint8_t, 512> source{};
    const std::vector<ChunkCase> cases = {
        {"info block wired",
         1,
         [](CCommandChannel& c) { return c.ReadInfoBlock(buffer.data()); },
         {{34, 0}}},
        {"info block receiver",
         2,
         [](CCommandChannel& c) { return c.ReadInfoBlock(buffer.data()); },
         {{24, 0}, {10, 24}}},
        {"shoot wired",
         1,
         [](CCommandChannel& c) { return c.WriteShootData(source.data(), 120); },
         {{56, 0}, {56, 56}, {8, 112}}},
        {"shoot receiver",
         2,
         [](CCommandChannel& c) { return c.WriteShootData(source.data(), 120); },
         {{56, 0}, {56, 56}, {8, 112}}},
        {"param record receiver",
         2,
         [](CCommandChannel& c) { return c.ReadParamMemory(buffer.data(), 64, 128); },
         {{24, 128}, {24, 152}, {16, 176}}},
        {"colour bank 2 stride 512",
         1,
         [](CCommandChannel& c) { return c.WriteKeyColours(source.data(), 63, 2, 512); },
         {{56, 1024}, {7, 1080}}},
        {"light frame receiver",
         2,
         [](CCommandChannel& c) { return c.WriteLightFrame(source.data(), 63); },
         {{24, 0}, {24, 24}, {15, 48}}},
        {"key table of 63 bytes receiver",
         2,
         [](CCommandChannel& c) {
             c.SetBlockSize(63);
             return c.ReadKeyTable(buffer.data());
         },
         {{24, 0}, {24, 24}, {15, 48}}},
        {"key light map of 63 / 3 bytes",
         1,
         [](CCommandChannel& c) {
             c.SetBlockSize(63);
             return c.ReadKeyLightMap(buffer.data());
         },
         {{21, 0}}},
        {"empty transfer",
         1,
         [](CCommandChannel& c) { return c.WriteMacroData(source.data(), 0); },
         {}},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        channel->SetMode(c.mode);
        // Some lambdas shrink the block size to 63, so each case starts again from 512.
        channel->SetBlockSize(512);
        keypad->ClearPacketLog();
        EXPECT_EQ(c.call(*channel), 1);
        const auto sent = keypad->AcceptedPackets();
        ASSERT_EQ(sent.size(), c.chunks.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].bytes[4], c.chunks[i].first) << "chunk " << i;
            EXPECT_EQ(sent[i].bytes[5] | (sent[i].bytes[6] << 8), c.chunks[i].second)
                << "chunk " << i;
        }
    }
}

TEST_F(SimChannelTest, BytesPastTheChunkKeepThePreviousChunk) {
    std::array<std::uint8_t, 120> shoot{};
    std::iota(shoot.begin(), shoot.end(), 1);
    // 120 bytes go out as 56, 56 and 8 on the cable.
    ASSERT_EQ(channel->WriteShootData(shoot.data(), shoot.size()), 1);
    const auto sent = keypad->AcceptedPackets(0x17);
    ASSERT_EQ(sent.size(), 3u);
    // third chunk: 8 new bytes, then bytes 8..55 of the second chunk (values 65..112)
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sent[2].bytes[8 + i], 113 + i);
    for (int i = 8; i < 56; ++i)
        EXPECT_EQ(sent[2].bytes[8 + i], 57 + i);
    // The device stores only the length each chunk declares, so the leftover bytes do not
    // overwrite anything past byte 119.
    EXPECT_EQ(keypad->Region(SimRegion::Shoot)[119], 120);
}

TEST_F(SimChannelTest, ReadsReturnDeviceMemoryInBothModes) {
    for (int mode : {1, 2}) {
        channel->SetMode(mode);
        std::array<std::uint8_t, 34> info{};
        ASSERT_EQ(channel->ReadInfoBlock(info.data()), 1);
        EXPECT_EQ(info[5], 21);
        EXPECT_EQ(info[6], 32);
        std::array<std::uint8_t, 512> keys{};
        // 21 × 3 = 63, which matches the key count the info block reports.
        ASSERT_TRUE(channel->SetBlockSize(21 * 3));
        ASSERT_EQ(channel->ReadKeyTable(keys.data()), 1);
        const auto table = keypad->Region(SimRegion::KeyTable);
        EXPECT_TRUE(std::equal(keys.begin(), keys.begin() + 63, table.begin()));
        std::array<std::uint8_t, 512> leds{};
        ASSERT_EQ(channel->ReadKeyLightMap(leds.data()), 1);
        EXPECT_EQ(leds[0], 20);
        EXPECT_EQ(leds[20], 0);
        // The light map read covers only 63 / 3 = 21 bytes; leds[20] is device data, while
        // leds[21] was never written.
        EXPECT_EQ(leds[21], 0); // nothing past block size / 3
    }
}

TEST_F(SimChannelTest, StatusBlockTellsBatteryChargeAndLink) {
    struct Case {
        int mode;
        std::uint8_t battery, charge, link;
    };
    // The link byte at status[3] follows the channel's mode: 0 on the cable, 1 on the receiver.
    for (const Case c : {Case{1, 57, 1, 0}, Case{2, 12, 0, 1}, Case{1, 100, 2, 0}}) {
        channel->SetMode(c.mode);
        keypad->SetBattery(c.battery, c.charge);
        std::array<std::uint8_t, 6> status{};
        ASSERT_EQ(channel->ReadStatusBlock(status.data(), status.size(), 0), 1);
        EXPECT_EQ(status[0], c.battery);
        EXPECT_EQ(status[1], c.charge);
        EXPECT_EQ(status[3], c.link) << "mode " << c.mode;
    }
    // a read that starts past the link byte is plain memory
    std::array<std::uint8_t, 2> tail{};
    channel->SetMode(2);
    ASSERT_EQ(channel->ReadStatusBlock(tail.data(), tail.size(), 4), 1);
    EXPECT_EQ(tail, (std::array<std::uint8_t, 2>{0, 0}));
}

TEST_F(SimChannelTest, ConfigurationExchangeWritesParameterRecord) {
    std::array<std::uint8_t, 64> record{};
    std::iota(record.begin(), record.end(), 100);
    ASSERT_EQ(channel->BeginSession(), 1);
    // The record goes to offset 2 × 64 = 128, inside a session as parameter writes require.
    ASSERT_EQ(channel->WriteParamMemory(record.data(), record.size(), 2 * 64), 1);
    ASSERT_EQ(channel->EndSession(), 1);
    const auto param = keypad->Region(SimRegion::Param);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), param.begin() + 128));
    std::array<std::uint8_t, 64> back{};
    ASSERT_EQ(channel->ReadParamMemory(back.data(), back.size(), 128), 1);
    EXPECT_EQ(back, record);
    // The simulator counts writes made outside a session; none may occur.
    EXPECT_EQ(keypad->SessionViolations(), 0);
}

// A disabled channel returns 0 from every call, sends nothing and never marks itself busy.
TEST_F(SimChannelTest, DisabledChannelSendsNothing) {
    channel->SetEnabled(false);
    std::array<std::uint8_t, 512> b{};
    const std::vector<std::function<int()>> calls = {
        [&] { return channel->BeginSession(); },
        [&] { return channel->EndSession(); },
        [&] { return channel->ReadInfoBlock(b.data()); },
        [&] { return channel->ReadParamMemory(b.data(), 1, 0); },
        [&] { return channel->WriteParamMemory(b.data(), 64, 0); },
        [&] { return channel->ReadKeyTable(b.data()); },
        [&] { return channel->WriteKeyTable(b.data(), 0); },
        [&] { return channel->WriteKeyColours(b.data(), 63, 0, 512); },
        [&] { return channel->WriteLightFrame(b.data(), 63); },
        [&] { return channel->WriteMacroData(b.data(), 100); },
        [&] { return channel->WriteShootData(b.data(), 100); },
        [&] { return channel->ReadStatusBlock(b.data(), 6, 0); },
        [&] { return channel->ReadKeyLightMap(b.data()); },
        [&] { return channel->NotifyLightControl(); },
        [&] { return channel->Transact(b.data(), 64, b.data() + 64, 64, nullptr); },
        [&] { return channel->TransactFast(b.data(), 64, b.data() + 64, 64, nullptr); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i](), 0) << "call " << i;
    EXPECT_TRUE(channel->QueryWirelessLink()); // wired mode answers without sending
    EXPECT_TRUE(keypad->PacketLog().empty());
    EXPECT_FALSE(channel->IsBusy());
}

TEST_F(SimChannelTest, RefusedRequestsSendNothing) {
    std::array<std::uint8_t, 512> b{};
    // WriteKeyTable refuses any argument but 0 with -201 before anything is sent.
    EXPECT_EQ(channel->WriteKeyTable(b.data(), 1), -201);
    EXPECT_EQ(channel->ReadStatusBlock(b.data(), 57, 0), 0);
    // 65531 + 6 = 65537 runs past the 16-bit offset space, so the read is refused locally.
    EXPECT_EQ(channel->ReadStatusBlock(b.data(), 6, 65531), 0);
    // 65530 + 10 = 65540 runs past the end as well.
    EXPECT_EQ(channel->WriteParamMemory(b.data(), 10, 65530), 0);
    EXPECT_EQ(channel->WriteKeyColours(b.data(), 63, 128, 512), 0); // 65536 + offset
    EXPECT_TRUE(keypad->PacketLog().empty());
    EXPECT_EQ(channel->WriteKeyColours(b.data(), 10, 127, 512), 1); // ends at 65034
    keypad->ClearPacketLog();
    // 65024 + 513 = 65537 exceeds 0x10000 by one byte.
    EXPECT_EQ(channel->WriteKeyColours(b.data(), 513, 127, 512), 0); // 65024 + 513 > 65536
    EXPECT_TRUE(keypad->PacketLog().empty());
}

// The offsets are 16 bits: a transfer may end exactly at 0x10000, one byte more is refused.
TEST_F(SimChannelTest, TransfersEndingAtTheLastOffsetAreSent) {
    std::array<std::uint8_t, 512> b{};
    // The pattern wraps at 256, so each byte's position can be checked in device memory.
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // bank 127 of stride 512 starts at 65024: 512 bytes end exactly at 0x10000
    EXPECT_EQ(channel->WriteKeyColours(b.data(), 512, 127, 512), 1);
    const std::vector<std::uint8_t> colours = keypad->Region(sim::SimRegion::Colours);
    ASSERT_EQ(colours.size(), 0x10000u);
    EXPECT_EQ(colours[65023], 0);    // before the bank
    EXPECT_EQ(colours[65024], 3);    // b[0]
    EXPECT_EQ(colours[65535], 0xFC); // b[511] = 511 x 7 + 3 = 0xDFC
    keypad->ClearPacketLog();
    EXPECT_EQ(channel->WriteKeyColours(b.data(), 513, 127, 512), 0);
    EXPECT_EQ(channel->WriteKeyColours(b.data(), 1, 128, 512), 0); // bank 128 starts at 0x10000
    EXPECT_TRUE(keypad->PacketLog().empty());

    // the status read: 6 bytes at 65530 end at 0x10000 and go out (the keypad's status block
    // is 56 bytes long, so it answers with its error status); at 65531 they do not
    EXPECT_EQ(channel->ReadStatusBlock(b.data(), 6, 65530), -102);
    EXPECT_FALSE(keypad->PacketLog().empty());
    keypad->ClearPacketLog();
    EXPECT_EQ(channel->ReadStatusBlock(b.data(), 6, 65531), 0);
    // one packet's worth (56 bytes) is the longest status read
    EXPECT_EQ(channel->ReadStatusBlock(b.data(), 57, 0), 0);
    EXPECT_TRUE(keypad->PacketLog().empty());
    // 56 bytes, one packet's worth, is accepted.
    EXPECT_EQ(channel->ReadStatusBlock(b.data(), 56, 0), 1);
}

// A bank that starts at 0x10000 lies outside the address space even when nothing is to be
// written into it; one that starts at 0xFFFF or below is inside, and an empty write there
// succeeds without a packet.
TEST_F(SimChannelTest, ABankStartingAt0x10000IsRefusedEvenForAnEmptyWrite) {
    struct Case {
        std::uint32_t bank;
        std::uint32_t stride;
        int result;
    };
    const Case cases[] = {
        {128, 512, 0},   // 0x10000
        {127, 512, 1},   // 0xFE00
        {65536, 1, 0},   // 0x10000
        {65535, 1, 1},   // 0xFFFF
        {1, 0x10000, 0}, // 0x10000
        {3, 0x8000, 0},  // 0x18000
        {0, 0x10000, 1}, // 0
    };
    const std::array<std::uint8_t, 4> b{0x12, 0x34, 0x56, 0x78};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bank " << c.bank << " stride " << c.stride);
        // With zero bytes to write, only the bank's start, bank × stride, decides: 1 means
        // accepted with no packet sent, 0 means refused.
        EXPECT_EQ(channel->WriteKeyColours(b.data(), 0, c.bank, c.stride), c.result);
    }
    // No packets appear at all, whether a case was accepted or refused.
    EXPECT_TRUE(keypad->PacketLog().empty());
}

struct FaultCase {
    const char* name;
    SimFault fault;
    int mode;
    int expected;
};

TEST_F(SimChannelTest, ReturnCodesFromDeviceFaults) {
    // The table maps device behaviour to codes: status 0xFF gives -102 and 0xFE gives -103. A
    // receiver answering 0xAA gives -101, while on the cable 0xAA is only a missing echo, 0. One
    // unrelated report is skipped, but two exhaust the exchange. A write blocked past its limit
    // gives -1.
    const std::vector<FaultCase> cases = {
        {"status 0xFF", SimFault::Make(SimFaultKind::StatusError), 1, -102},
        {"status 0xFE", SimFault::Make(SimFaultKind::StatusBusy), 1, -103},
        {"status 0xFE on the receiver", SimFault::Make(SimFaultKind::StatusBusy), 2, -103},
        {"receiver answers 0xAA", SimFault::Make(SimFaultKind::ReceiverNoDevice), 2, -101},
        {"0xAA on the cable is just no echo", SimFault::Make(SimFaultKind::ReceiverNoDevice), 1, 0},
        {"unrelated report, then echo", SimFault::Make(SimFaultKind::UnrelatedBeforeEcho), 1, 1},
        {"two unrelated reports", SimFault::Make(SimFaultKind::TwoUnrelated), 1, 0},
        {"no reply at all", SimFault::Make(SimFaultKind::NoReply), 1, 0},
        {"reply 300 ms late on the cable", SimFault::Make(SimFaultKind::LateReply, 300ms), 1, 1},
        {"writes blocked past the limit", SimFault::Make(SimFaultKind::StallWrites, 1300ms), 1, -1},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        channel->SetMode(c.mode);
        SimFault fault = c.fault;
        // The fault is bound to the link that matches the mode, so it hits the exchange under
        // test.
        fault.OnLink(c.mode == 2 ? SimLink::Receiver : SimLink::Cable);
        keypad->InjectFault(fault);
        std::array<std::uint8_t, 6> status{};
        // A marker value that shows whether any reply bytes reached the destination.
        status.fill(0x5A);
        const int result = channel->ReadStatusBlock(status.data(), status.size(), 0);
        EXPECT_EQ(result, c.expected);
        if (result != 1)
            EXPECT_EQ(status[0], 0x5A) << "no data may reach the destination on failure";
        else
            EXPECT_EQ(status[0], 100);
        // the channel works normally afterwards, whatever the device left queued
        keypad->ClearFaults();
        // Delayed work is flushed so that stalls end and late replies are queued before the
        // recovery read, which then has to skip past them.
        ASSERT_TRUE(bus->WaitForDelayedWork(5s)) << "the stall ends, late replies arrive";
        status.fill(0);
        EXPECT_EQ(channel->ReadStatusBlock(status.data(), status.size(), 0), 1);
        EXPECT_EQ(status[0], 100);
    }
}

TEST_F(SimChannelTest, ReceiverWithoutItsDeviceGivesMinus101) {
    UseReceiver();
    keypad->SetWirelessLink(false);
    std::array<std::uint8_t, 34> info{};
    // With the receiver up but its device unlinked, commands give -101 instead of timing out.
    EXPECT_EQ(channel->ReadInfoBlock(info.data()), -101);
    EXPECT_EQ(channel->BeginSession(), -101);
    keypad->SetWirelessLink(true);
    EXPECT_EQ(channel->ReadInfoBlock(info.data()), 1);
}

TEST_F(SimChannelTest, ReplyAfterTheTimeLimitIsNotTakenForTheNextEcho) {
    // the reply comes after both reads (2 x 1000 ms) gave up
    keypad->InjectFault(SimFault::Make(SimFaultKind::LateReply, 2300ms).OnCommand(0x1A));
    keypad->PokeByte(SimRegion::Status, 0, 11);
    std::array<std::uint8_t, 6> status{};
    const auto start = std::chrono::steady_clock::now();
    // Both reads wait 1000 ms and see nothing, so the call gives 0 after about two seconds.
    EXPECT_EQ(channel->ReadStatusBlock(status.data(), status.size(), 0), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
    keypad->PokeByte(SimRegion::Status, 0, 22);
    // the stale reply (battery 11) is queued before the next exchange starts
    ASSERT_TRUE(bus->WaitForDelayedWork(5s));
    // The queued reply still carries battery 11; the new exchange must drop it and return 22.
    EXPECT_EQ(channel->ReadStatusBlock(status.data(), status.size(), 0), 1);
    EXPECT_EQ(status[0], 22);
}

TEST_F(SimChannelTest, ChunkedReadStopsAtFirstFailureKeepingEarlierChunks) {
    UseReceiver();
    // The second command-0x05 packet meets a status error. On the receiver the 64-byte read is 24
    // + 24 + 16, so only the first 24 bytes arrive.
    keypad->InjectFault(SimFault::Make(SimFaultKind::StatusError).OnCommand(0x05).After(1));
    std::array<std::uint8_t, 64> record{};
    record.fill(0xCC);
    EXPECT_EQ(channel->ReadParamMemory(record.data(), 64, 64), -102);
    const auto param = keypad->Region(SimRegion::Param);
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + 24, param.begin() + 64));
    // Nothing from the failed chunk or after it reaches the buffer.
    EXPECT_EQ(record[24], 0xCC);
    EXPECT_EQ(keypad->AcceptedPackets(0x05).size(), 2u);
}

TEST_F(SimChannelTest, UnplugInTheMiddleOfAChunkedWrite) {
    std::array<std::uint8_t, 512> table{};
    table.fill(0x42);
    // The fourth 0x09 packet is taken in, then the cable is unplugged before the reply.
    keypad->InjectFault(SimFault::Make(SimFaultKind::UnplugBeforeReply).OnCommand(0x09).After(3));
    ASSERT_EQ(channel->BeginSession(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(channel->WriteKeyTable(table.data(), 0), 0);
    // The missing device ends the wait at once instead of waiting out the time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "a vanished device ends at once";
    EXPECT_EQ(keypad->AcceptedPackets(0x09).size(), 4u);
    EXPECT_FALSE(keypad->IsPlugged(SimLink::Cable));
    // three chunks reached the memory, the fourth not
    const auto memory = keypad->Region(SimRegion::KeyTable);
    // Three 56-byte chunks, 168 bytes, reached the key table, so the last byte written sits at
    // index 167.
    EXPECT_EQ(memory[3 * 56 - 1], 0x42);
    EXPECT_NE(memory[3 * 56], 0x42);
    // Once unplugged, the bus lists no path for that identity.
    EXPECT_TRUE(FindPath(*bus, 0x5055, 4).empty());
    // the interface is gone, so the closing packet cannot be written
    EXPECT_EQ(channel->EndSession(), -1);
}

TEST_F(SimChannelTest, LightFrameChunksAreDroppedWhileBusy) {
    // a configuration exchange that waits for a late reply keeps the channel busy
    keypad->InjectFault(SimFault::Make(SimFaultKind::LateReply, 400ms).OnCommand(0x1A));
    std::thread config([&] {
        std::array<std::uint8_t, 6> status{};
        EXPECT_EQ(channel->ReadStatusBlock(status.data(), 6, 0), 1);
    });
    // Spins until the exchange on the other thread has marked the channel busy.
    while (!channel->IsBusy())
        std::this_thread::sleep_for(1ms);
    std::array<std::uint8_t, 63> frame{};
    frame.fill(9);
    // While busy, a light frame is dropped yet still reported as success, so the caller is not
    // held back.
    EXPECT_EQ(channel->WriteLightFrame(frame.data(), frame.size()), 1);
    config.join();
    EXPECT_TRUE(keypad->AcceptedPackets(0x12).empty());
    EXPECT_EQ(channel->WriteLightFrame(frame.data(), frame.size()), 1);
    // The 63-byte frame sent after the join goes out as two cable chunks, 56 + 7, which count as
    // one received frame.
    EXPECT_EQ(keypad->AcceptedPackets(0x12).size(), 2u);
    EXPECT_EQ(keypad->LiveFramesReceived(), 1);
}

TEST_F(SimChannelTest, LiveFramesAndConfigurationFromTwoThreadsKeepTheirReplies) {
    // every reply comes 3 ms late, so that exchanges overlap in time
    keypad->InjectFault(SimFault::Make(SimFaultKind::LateReply, 3ms).Times(1000000));
    std::atomic<bool> stop{false};
    std::atomic<int> frameFailures{0};
    std::atomic<int> frames{0};
    std::thread lighting([&] {
        std::array<std::uint8_t, 63> frame{};
        while (!stop.load()) {
            // Each frame carries the running count, so consecutive frames differ.
            frame.fill(static_cast<std::uint8_t>(frames.load()));
            if (channel->WriteLightFrame(frame.data(), frame.size()) != 1)
                ++frameFailures;
            ++frames;
        }
    });
    int mismatches = 0;
    // the assertions leave this lambda only: the lighting thread is stopped and joined below
    const auto configurationRounds = [&] {
        for (int round = 0; round < 40; ++round) {
            std::array<std::uint8_t, 64> record{};
            record.fill(static_cast<std::uint8_t>(round));
            record[0] = 0;
            ASSERT_EQ(channel->BeginSession(), 1);
            ASSERT_EQ(channel->WriteParamMemory(record.data(), 64, 64), 1);
            ASSERT_EQ(channel->EndSession(), 1);
            std::array<std::uint8_t, 64> back{};
            ASSERT_EQ(channel->ReadParamMemory(back.data(), 64, 64), 1);
            std::array<std::uint8_t, 6> status{};
            ASSERT_EQ(channel->ReadStatusBlock(status.data(), 6, 0), 1);
            // The record read back must equal the one written, and the battery must stay at the
            // simulator's 100.
            if (back != record || status[0] != 100)
                ++mismatches;
        }
    };
    configurationRounds();
    stop = true;
    lighting.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(frameFailures.load(), 0);
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(keypad->SessionViolations(), 0);
}

TEST_F(SimChannelTest, HostileValuesPassThroughUnchanged) {
    for (int count : {0, 171, 255}) {
        keypad->SetKeyCount(static_cast<std::uint8_t>(count));
        std::array<std::uint8_t, 34> info{};
        ASSERT_EQ(channel->ReadInfoBlock(info.data()), 1);
        EXPECT_EQ(info[5], count);
        // a key table of count x 3 bytes does not fit a block above 512
        EXPECT_EQ(channel->SetBlockSize(static_cast<std::uint16_t>(count * 3)), count * 3 <= 512);
    }
    // LED numbers of 170 and above and lighting bytes above 4 arrive as the device sent them;
    // judging them is the business of the device classes
    channel->SetBlockSize(63);
    // With the block size at 63, the light map read covers 21 bytes, and the first LED value comes
    // back as set.
    for (std::uint8_t led : {170, 200, 255}) {
        keypad->SetLedNumber(0, led);
        std::array<std::uint8_t, 512> leds{};
        ASSERT_EQ(channel->ReadKeyLightMap(leds.data()), 1);
        EXPECT_EQ(leds[0], led);
    }
    struct Lighting {
        std::uint8_t brightness, speedByte;
    };
    for (const Lighting l : {Lighting{5, 5}, Lighting{0xFF, 0x80}, Lighting{4, 0xFF}}) {
        // The two bytes land at offsets 2 and 3 of the record that starts at offset 64.
        keypad->SetBrightnessAndSpeed(1, l.brightness, l.speedByte);
        std::array<std::uint8_t, 64> record{};
        ASSERT_EQ(channel->ReadParamMemory(record.data(), record.size(), 64), 1);
        EXPECT_EQ(record[2], l.brightness);
        EXPECT_EQ(record[3], l.speedByte);
    }
}

TEST_F(SimChannelTest, TimeLimitsFollowModeAndSpeed) {
    // Each exchange reads at most twice with its limit, so a reply 1500 ms late is caught by
    // the second read only when the limit is above 750 ms.
    struct Case {
        const char* name;
        int mode;
        bool liveFrame; // TransactFast
        int expected;
    };
    for (const Case& c : {Case{"receiver, live frame: 500 ms", 2, true, 0},
                          Case{"receiver, command: 5000 ms", 2, false, 1},
                          Case{"cable, live frame: 1000 ms", 1, true, 1}}) {
        SCOPED_TRACE(c.name);
        channel->SetMode(c.mode);
        const SimLink link = c.mode == 2 ? SimLink::Receiver : SimLink::Cable;
        // A 1500 ms delay: with a 500 ms limit, two reads give up after 1000 ms, while with 1000
        // ms the second read catches the reply.
        keypad->InjectFault(SimFault::Make(SimFaultKind::LateReply, 1500ms).OnLink(link));
        const auto start = std::chrono::steady_clock::now();
        std::array<std::uint8_t, 10> bytes{};
        const int result = c.liveFrame ? channel->WriteLightFrame(bytes.data(), bytes.size())
                                       : channel->ReadStatusBlock(bytes.data(), 6, 0);
        EXPECT_EQ(result, c.expected);
        // let the late reply arrive; the next exchange must drain it, not take it
        std::this_thread::sleep_until(start + 1600ms);
        std::array<std::uint8_t, 6> status{};
        EXPECT_EQ(channel->ReadStatusBlock(status.data(), status.size(), 0), 1);
        // The late reply was drained, so the fresh read gets its own answer, battery 100.
        EXPECT_EQ(status[0], 100);
    }
}

} // namespace
} // namespace vpc::test
