/*
 * Keeps the macro editor's rows and fills them from recordings and hand edits. Load and Events
 * convert between a file's actions and rows; each row's delayText is what its edit shows, and it
 * reaches the action's "Delay" only through Events or MarkSaved. RecordKey and RecordMouse drop
 * repeats using one memory per record position, translate the event through the key or mouse
 * action table, then call ReplaceRow or AddRow. AddRow takes the delay from the time mode and
 * writes it onto the row before the new one. BeginRecording must run first, since it sets the mode
 * and start tick; m_selected is shared by editing and by the Before, After and Replace positions.
 */
#include "MacroRecorder.h"

#include "KeyNames.h"

#include <algorithm>
#include <charconv>

namespace vpc::panels::macro {

namespace {

// The decimal number the text starts with (after blanks), 0 when none.
long long LeadingNumber(const std::string& text) {
    // from_chars reads an optional minus sign and digits: "  42ms" gives 42, "-5" gives -5, and
    // "abc" or a number too large for long long gives 0.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    long long value = 0;
    const char* begin = text.data() + first;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    return error == std::errc() && end != begin ? value : 0;
}

// Non-integral values such as null, a missing key or a fraction give 0. Unsigned values are capped
// at kMaxDelay before the cast, so a huge UInt64 cannot wrap negative.
int DelayOf(const Json::Value& delay) {
    long long value = 0;
    if (delay.isString())
        value = LeadingNumber(delay.asString());
    else if (delay.isIntegral())
        value = delay.isUInt64() ? static_cast<long long>(std::min<std::uint64_t>(
                                       delay.asUInt64(), static_cast<std::uint64_t>(kMaxDelay)))
                                 : delay.asInt64();
    // Negative and too-large delays both show as 65535: -1, 65535 and "70000" all give 65535.
    if (value >= kMaxDelay || value < 0)
        return kMaxDelay;
    return static_cast<int>(value);
}

} // namespace

// Only the single hook modes map to a position; combined flags such as 12, and 0, give nullopt.
std::optional<RecordPosition> PositionOfHookMode(int hookMode) {
    switch (hookMode) {
    case 4:
        return RecordPosition::Append;
    case 8:
        return RecordPosition::Before;
    case 16:
        return RecordPosition::After;
    case 32:
        return RecordPosition::Replace;
    default:
        return std::nullopt;
    }
}

// Clearing the selection here means Before, After and Replace recordings are refused until a row
// is selected again.
void CMacroRecorder::Load(const std::vector<Json::Value>& events) {
    m_rows.clear();
    m_selected = -1;
    for (const Json::Value& event : events) {
        // Actions beyond kMaxRows are dropped without notice.
        if (m_rows.size() >= kMaxRows)
            break;
        // The action keeps its original "Delay" value and type; only the shown text is normalized.
        m_rows.push_back({event, std::to_string(DelayOf(event["Delay"]))});
    }
}

std::vector<Json::Value> CMacroRecorder::Events() const {
    std::vector<Json::Value> events;
    events.reserve(m_rows.size());
    for (const MacroRow& row : m_rows) {
        Json::Value event = row.action;
        // The delay is always written as a string, even when the file held a number.
        event["Delay"] = row.delayText.empty() ? std::string("0") : row.delayText;
        events.push_back(event);
    }
    return events;
}

void CMacroRecorder::SetDelayText(int row, const std::string& text) {
    if (row < 0 || row >= RowCount())
        return;
    // Non-digits are dropped and only the first six digits kept: "1a2b3" becomes "123", and
    // "9999999" becomes "999999", which the clamp turns into "65535". Text with no digits gives
    // "0".
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9' && digits.size() < 6)
            digits += c;
    const long long value = LeadingNumber(digits);
    m_rows[static_cast<std::size_t>(row)].delayText =
        std::to_string(std::clamp<long long>(value, 0, kMaxDelay));
}

void CMacroRecorder::MarkSaved() {
    for (MacroRow& row : m_rows)
        row.action["Delay"] = row.delayText.empty() ? std::string("0") : row.delayText;
}

void CMacroRecorder::BeginRecording(TimeMode mode, std::uint64_t nowMs,
                                    const std::string& fixedDelayText) {
    // m_lastTick is the reference the first measured delay counts from.
    m_mode = mode;
    m_lastTick = nowMs;
    if (mode == TimeMode::Fixed)
        ReadFixedDelay(fixedDelayText);
    // a key held when the last recording ended must not hide the first press of this one
    m_keyMemory.fill(std::nullopt);
    m_mouseMemory.fill(std::nullopt);
}

// A result equal to the current fixed delay returns nullopt, so the edit is left alone; "50"
// against the initial 50 returns nothing, and "120x" returns "120".
std::optional<std::string> CMacroRecorder::ReadFixedDelay(const std::string& text) {
    long long value = LeadingNumber(text);
    if (value < 0)
        value = 0;
    if (value == m_fixedDelay)
        return std::nullopt;
    // The equality test runs before the cap, so "70000" with a fixed delay of 65535 still returns
    // "65535" and the edit shows the capped value.
    value = std::min<long long>(value, kMaxDelay);
    m_fixedDelay = static_cast<int>(value);
    return std::to_string(value);
}

// Only AddRow's first-position row passes delayAsNumber, so it alone stores "Delay" as a JSON
// number; delayText is always a string.
MacroRow CMacroRecorder::MakeRow(const Translated& action, int delay, bool delayAsNumber) {
    MacroRow row;
    row.action["Action"] = action.down ? "down" : "up";
    row.action["Button"] = action.button;
    row.action["Type"] = action.type;
    if (delayAsNumber)
        row.action["Delay"] = delay;
    else
        row.action["Delay"] = std::to_string(delay);
    row.delayText = std::to_string(delay);
    return row;
}

bool CMacroRecorder::RecordKey(RecordPosition position, const KeyHookEvent& event,
                               std::uint64_t nowMs) {
    // Any message other than 0x100 or 0x104 counts as a release.
    const bool down = event.message == 0x100 || event.message == 0x104;
    const ScanCode code{static_cast<std::uint8_t>(event.scanCode & 0xFF), (event.flags & 1) != 0};
    std::optional<ScanCode>& memory = m_keyMemory[static_cast<std::size_t>(position)];
    // A press of the remembered key is auto-repeat and is dropped, a press of another key replaces
    // the memory, and releasing the remembered key clears it. This runs before the range and table
    // checks, so unmapped keys still take part in repeat filtering.
    if (down) {
        if (memory && *memory == code)
            return false; // the key repeats while held
        memory = code;
    } else if (memory && *memory == code) {
        memory.reset();
    }
    if (event.scanCode > 0xFF)
        return false;
    const std::optional<int> row = FindScanCodeRow(code);
    if (!row)
        return false;
    const auto& key = data::KeyboardKeyTable()[static_cast<std::size_t>(*row)];
    Translated action;
    action.down = down;
    // A key's second code is preferred and gives type 10; only the first code gives type 9; a key
    // with neither is not recorded.
    if (key.assignment.code2 != 0) {
        action.type = 10;
        action.button = key.assignment.code2;
    } else if (key.assignment.code1 != 0) {
        action.type = 9;
        action.button = key.assignment.code1;
    } else {
        return false;
    }
    if (position == RecordPosition::Replace)
        return ReplaceRow(action);
    return AddRow(position, action, nowMs);
}

bool CMacroRecorder::RecordMouse(RecordPosition position, const MouseHookEvent& event,
                                 std::uint64_t nowMs, const std::optional<ScreenRect>& stopButton) {
    const auto& table = MouseActionTable();
    std::optional<std::size_t> row;
    // The X button is in the high word: 2 selects table rows 6 and 7, 1 selects rows 8 and 9, and
    // the release takes the second row of the pair. mouseData 0x00010000 with kXUp gives row 9;
    // any other button number records nothing.
    if (event.message == mouse_message::kXDown || event.message == mouse_message::kXUp) {
        const std::uint32_t xButton = event.mouseData >> 16;
        const std::size_t first = xButton == 2 ? 6 : xButton == 1 ? 8 : 0;
        if (first != 0)
            row = first + (event.message == mouse_message::kXUp ? 1 : 0);
    } else {
        // Only the first six table rows are searched, and a later match overrides an earlier one.
        for (std::size_t i = 0; i < 6; ++i)
            if (table[i].message == event.message)
                row = i;
    }
    if (!row)
        return false;
    std::optional<std::uint32_t>& memory = m_mouseMemory[static_cast<std::size_t>(position)];
    // The same message twice in a row, such as two left presses with no release between, is
    // dropped.
    if (memory && *memory == event.message)
        return false;
    // The memory is updated before the stop-button test, so the stop click still counts for repeat
    // filtering.
    memory = event.message;
    // the click that stops the recording is not part of it
    if ((event.message == mouse_message::kLeftDown || event.message == mouse_message::kLeftUp) &&
        stopButton && stopButton->Contains(event.x, event.y))
        return false;
    Translated action;
    action.button = table[*row].button;
    // The table's type byte packs the type in its low 7 bits and the press flag in bit 7.
    action.type = table[*row].typeByte & 0x7F;
    action.down = (table[*row].typeByte & 0x80) != 0;
    if (position == RecordPosition::Replace)
        return ReplaceRow(action);
    return AddRow(position, action, nowMs);
}

bool CMacroRecorder::AddRow(RecordPosition position, const Translated& action,
                            std::uint64_t nowMs) {
    if (m_rows.size() >= kMaxRows)
        return false;
    // Append works with no selection; Before and After need a selected row.
    if (position != RecordPosition::Append && m_selected < 0)
        return false;
    int delay = 0;
    if (m_mode == TimeMode::Fixed) {
        delay = m_fixedDelay;
    } else if (m_mode == TimeMode::Recorded) {
        // A clock that went backwards gives 0. Elapsed times above 65534 become 65535, so 70000 ms
        // gives 65535. The Ignored mode leaves the delay 0 and does not move m_lastTick.
        const std::uint64_t elapsed = nowMs >= m_lastTick ? nowMs - m_lastTick : 0;
        m_lastTick = nowMs;
        delay = elapsed > static_cast<std::uint64_t>(kMaxDelay - 1) ? kMaxDelay
                                                                    : static_cast<int>(elapsed);
    }
    const int selected = m_selected;
    int at = 0;
    int previous = -1; // the row whose delay the new action ends
    switch (position) {
    case RecordPosition::Append:
        at = RowCount();
        previous = at - 1;
        break;
    case RecordPosition::Before:
        at = selected;
        previous = at - 1;
        break;
    case RecordPosition::After:
        at = selected + 1;
        previous = selected;
        break;
    case RecordPosition::Replace:
        return false;
    }
    const bool first = at == 0;
    // The new row's own delay is the fixed delay in the fixed mode, else 0; a row inserted at
    // position 0 always gets 0, stored as a number.
    const int ownDelay = !first && m_mode == TimeMode::Fixed ? m_fixedDelay : 0;
    m_rows.insert(m_rows.begin() + at, MakeRow(action, ownDelay, first));
    // The measured or fixed delay is written onto the preceding row, so a row's delay is the wait
    // before the next action. For example, with three rows, last tick 1000 and now 1250 in the
    // recorded mode, Append inserts at 3 and sets row 2's delay to "250". Nothing is written until
    // this recorder has added one action.
    if (!first && m_previousAction && previous >= 0) {
        MacroRow& before = m_rows[static_cast<std::size_t>(previous)];
        before.action["Delay"] = std::to_string(delay);
        before.delayText = std::to_string(delay);
    }
    m_previousAction = true;
    // The selection follows the recording. Before keeps the originally selected row, now one
    // lower, so the next Before lands between it and the new row, keeping recorded order. After
    // selects the new row, so the next action follows it.
    switch (position) {
    case RecordPosition::Append:
        m_selected = RowCount() - 1;
        break;
    case RecordPosition::Before:
        m_selected = selected + 1;
        break;
    case RecordPosition::After:
        m_selected = at;
        break;
    case RecordPosition::Replace:
        break;
    }
    return true;
}

// Only Button and Type are replaced; the row's press or release, its delay and the selection stay.
// No delay is measured and m_lastTick does not move.
bool CMacroRecorder::ReplaceRow(const Translated& action) {
    if (m_selected < 0 || m_selected >= RowCount())
        return false;
    Json::Value& json = m_rows[static_cast<std::size_t>(m_selected)].action;
    if (!json.isObject())
        return false;
    json["Button"] = action.button;
    json["Type"] = action.type;
    return true;
}

bool CMacroRecorder::InsertMouseAction(std::uint32_t message, int variant,
                                       const std::string& distanceText) {
    const auto& table = MouseActionTable();
    Translated action;
    std::uint8_t typeByte = 0;
    switch (message) {
    case mouse_message::kLeftDown:
    case mouse_message::kLeftUp:
    case mouse_message::kRightDown:
    case mouse_message::kRightUp:
    case mouse_message::kMiddleDown:
    case mouse_message::kMiddleUp: {
        const auto row =
            std::find_if(table.begin(), table.begin() + 6,
                         [&](const MouseActionRow& r) { return r.message == message; });
        typeByte = row->typeByte;
        action.button = row->button;
        break;
    }
    case mouse_message::kXDown:
    case mouse_message::kXUp:
        // Type byte 0x81 is a press and 0x01 a release of type 1. Variant 0 gives button 0x10; any
        // other variant gives 0x08.
        typeByte = message == mouse_message::kXDown ? 0x81 : 0x01;
        action.button = variant == 0 ? 0x10 : 0x08;
        break;
    case mouse_message::kMove:
        if (variant < 0 || variant > 3)
            return false;
        // The move variants use table rows 10 to 13.
        typeByte = table[static_cast<std::size_t>(10 + variant)].typeByte;
        // Only the distance's low 8 bits are kept: "300" gives 44, and "-1" gives 255.
        action.button =
            static_cast<int>(static_cast<unsigned long long>(LeadingNumber(distanceText)) & 0xFF);
        break;
    default:
        return false;
    }
    action.type = typeByte & 0x7F;
    action.down = (typeByte & 0x80) != 0;
    // Inserts after the selected row, or at 0 into an empty list; with rows but no selection it
    // goes after row 0. The row gets the fixed delay in every time mode, and it becomes the
    // selection.
    const int selected = m_selected < 0 ? 0 : m_selected;
    const int at = m_rows.empty() ? 0 : selected + 1;
    m_rows.insert(m_rows.begin() + std::min(at, RowCount()), MakeRow(action, m_fixedDelay, false));
    m_selected = std::min(at, RowCount() - 1);
    return true;
}

bool CMacroRecorder::MoveActionUp() {
    if (m_selected <= 0 || m_selected >= RowCount())
        return false;
    std::swap(m_rows[static_cast<std::size_t>(m_selected)],
              m_rows[static_cast<std::size_t>(m_selected - 1)]);
    // the moved row comes back as stored: an unsaved edit of its delay is dropped
    MacroRow& moved = m_rows[static_cast<std::size_t>(m_selected - 1)];
    // Only the moved row's text is reset; the row it swapped with keeps its edited delay.
    moved.delayText = std::to_string(DelayOf(moved.action["Delay"]));
    --m_selected;
    return true;
}

bool CMacroRecorder::MoveActionDown() {
    if (m_selected < 0 || m_selected >= RowCount() - 1)
        return false;
    std::swap(m_rows[static_cast<std::size_t>(m_selected)],
              m_rows[static_cast<std::size_t>(m_selected + 1)]);
    MacroRow& moved = m_rows[static_cast<std::size_t>(m_selected + 1)];
    moved.delayText = std::to_string(DelayOf(moved.action["Delay"]));
    ++m_selected;
    return true;
}

bool CMacroRecorder::MoveActionToTop() {
    if (m_selected <= 0 || m_selected >= RowCount())
        return false;
    // A copy is taken before erase, and the rows above the old position shift down one.
    MacroRow moved = m_rows[static_cast<std::size_t>(m_selected)];
    moved.delayText = std::to_string(DelayOf(moved.action["Delay"]));
    m_rows.erase(m_rows.begin() + m_selected);
    m_rows.insert(m_rows.begin(), moved);
    m_selected = 0;
    return true;
}

bool CMacroRecorder::MoveActionToBottom() {
    if (m_selected < 0 || m_selected >= RowCount() - 1)
        return false;
    MacroRow moved = m_rows[static_cast<std::size_t>(m_selected)];
    moved.delayText = std::to_string(DelayOf(moved.action["Delay"]));
    m_rows.erase(m_rows.begin() + m_selected);
    m_rows.push_back(moved);
    m_selected = RowCount() - 1;
    return true;
}

bool CMacroRecorder::DeleteAction() {
    if (m_selected < 0 || m_selected >= RowCount())
        return false;
    m_rows.erase(m_rows.begin() + m_selected);
    // With no selection after a delete, Before, After and Replace recordings are refused until a
    // row is selected.
    m_selected = -1;
    return true;
}

void CMacroRecorder::DeleteAllActions() {
    m_rows.clear();
    m_selected = -1;
}

} // namespace vpc::panels::macro
