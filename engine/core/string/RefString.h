// RefString: a reference-counted C string; copies share one block.
//
// A handle always points at a live block or at the shared static empty string. Blocks {length, count,
// characters, 0} come from the default heap allocator (category 2) and are freed when their count falls
// to 0. A block whose count is -1 is static: copying a handle to it makes a private heap copy (the empty
// string stays shared and is never freed). Every change builds a new block, so other handles keep their
// text. Allocation failures (reported by the allocator) leave the empty string. Not thread-safe: counts
// are plain integers; one thread at a time.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace qel {

class RefString {
public:
    struct Block {
        int32_t length;
        int32_t count; // -1: static, never counted or freed
        char text[1];  // length characters and a terminating 0
    };

    // The empty string.
    RefString() = default;
    explicit RefString(const char* text) { Create(text); }
    RefString(const RefString& other);
    RefString& operator=(const RefString& other) {
        Assign(other);
        return *this;
    }
    ~RefString();

    // A handle to a static block (count -1), such as a string built into the program's data.
    static RefString FromStaticBlock(Block* block);

    // Releases the block and becomes the empty string.
    void InitEmpty();
    // Releases the block; null or empty text gives the empty string, otherwise a new block with count 1.
    void Create(const char* text);
    // Shares the other's block (no change when both already share one).
    void Assign(const RefString& other);
    // Null, empty or zero-length text gives the empty string; otherwise a new block of `length` characters.
    void AssignText(const char* text, int32_t length);
    // Null, empty or zero-length text changes nothing; otherwise a new block holding both texts.
    void Append(const char* text);
    void AppendText(const char* text, int32_t length);
    // A shorter length keeps the prefix; a longer one appends fill characters; equal changes nothing.
    // A negative length counts as 0.
    void Resize(int32_t length, char fill);
    // Replaces min(count, length - position) characters at the position by the text; a position outside
    // [0, length) changes nothing.
    void Replace(int32_t position, int32_t count, const char* text, int32_t textLength);
    // printf-style: formats into a temporary buffer of maxLength bytes, empties the string and appends
    // what was formatted (cut to maxLength - 1 characters). Answers the characters now held, -1 when
    // formatting failed; a maxLength of 0 answers 0 and changes nothing.
    int32_t Format(int32_t maxLength, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int32_t FormatV(int32_t maxLength, const char* format, va_list arguments);
    // strcmp of the text with `text` (null compares as empty).
    int Compare(const char* text) const;

    const char* CStr() const { return m_block->text; }
    int32_t GetLength() const { return m_block->length; }
    bool IsEmpty() const { return m_block->length == 0; }
    const Block* GetBlock() const { return m_block; }
    // The shared static empty block.
    static const Block* GetEmptyBlock();

private:
    struct StaticTag {};
    RefString(StaticTag, Block* block) : m_block(block) {}

    // A block of `length` characters (count 1, terminated, text not filled); null when the length is not
    // positive, too large or the allocation fails.
    static Block* AllocateBlock(int64_t length);
    // A new block with count 1 holding `first` then `second`; null when the allocation fails.
    static Block* NewBlock(const char* first, int32_t firstLength, const char* second, int32_t secondLength);
    // Releases the current block and takes `block` (the empty string when null).
    void Adopt(Block* block);
    static void ReleaseBlock(Block* block);

    static Block s_emptyBlock;

    Block* m_block = &s_emptyBlock;
};

static_assert(offsetof(RefString::Block, text) == 8, "block header is {length, count}");

} // namespace qel
