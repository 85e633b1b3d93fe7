/*
 * Reads the device's information block, then encodes the listed macros from the user folder's
 * macro store into one image and writes it inside a command session. Before anything is written,
 * the image is checked twice. If limitLength is set, any macro of kLongestMacroHalf halves or more
 * stops the download. An image longer than information byte 6 times 128 bytes is also refused.
 * Every failure returns a nonzero result, and halfCounts and the information block go back to the
 * caller with it.
 */
#include "MacroDownload.h"

#include "CommandSession.h"

#include "MacroImage.h"
#include "MacroStore.h"

#include <algorithm>

namespace vpc::devices::keyboard {

using hid::CCommandChannel;

MacroDownloadResult DownloadMacroImage(hid::CCommandChannel& channel,
                                       const std::filesystem::path& userFolder,
                                       const std::vector<int>& macroIndexes, bool limitLength) {
    constexpr int kMacroImageUnit = 128; // bytes per unit of information byte 6
    // a failure is never 0: 0 means the macros are on the device
    const auto failed = [](int result) {
        return result < 0 ? result : CCommandChannel::kNotWritten;
    };
    MacroDownloadResult out;
    const int read = channel.ReadInfoBlock(out.info.data());
    if (read != CCommandChannel::kOk) {
        out.result = failed(read);
        return out;
    }
    out.infoRead = true;
    const data::CMacroStore store(userFolder);
    const std::vector<data::MacroInfo> macros = store.List();
    // An empty store or an empty index list returns result 0 with infoRead true, and writes
    // nothing.
    if (macros.empty() || macroIndexes.empty())
        return out;
    // each macro file is read once; the image is built from what was read
    std::vector<data::EncodedMacro> image;
    for (const int index : macroIndexes) {
        data::EncodedMacro encoded;
        // An index outside the store still adds an empty macro and a half count of 0, so
        // halfCounts stays aligned with macroIndexes.
        if (index >= 0 && index < static_cast<int>(macros.size()))
            for (const Json::Value& action : store.Events(index).events)
                encoded.push_back(data::EncodeMacroAction(action));
        out.halfCounts.push_back(static_cast<int>(encoded.size() / 2));
        image.push_back(std::move(encoded));
    }
    if (limitLength && std::any_of(out.halfCounts.begin(), out.halfCounts.end(),
                                   [](int half) { return half >= kLongestMacroHalf; }))
        return out; // the device cannot play it: nothing is written, the caller says so
    const std::size_t length = data::MacroImageLength(image);
    const std::size_t capacity = std::size_t{out.info[6]} * kMacroImageUnit;
    if (length > capacity) {
        // The excess is reported in 4-byte units, rounded up. For example, byte 6 = 4 gives a
        // capacity of 512; an image of 520 bytes gives (8 >> 2) + 1 = 3, and 513 bytes gives 1.
        out.result = static_cast<int>(((length - capacity) >> 2) + 1);
        return out;
    }
    const std::vector<std::uint8_t> bytes = data::BuildMacroImage(image);
    if (bytes.empty()) {
        out.result = CCommandChannel::kNotWritten;
        return out;
    }
    // The write happens only inside an open session; a session that failed to begin reports its
    // begin result.
    const CommandSession session(channel);
    if (!session.IsOpen()) {
        out.result = failed(session.BeginResult());
        return out;
    }
    const int written = channel.WriteMacroData(bytes.data(), bytes.size());
    out.result = written == CCommandChannel::kOk ? 0 : failed(written);
    return out;
}

} // namespace vpc::devices::keyboard
