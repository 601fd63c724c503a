// The bytes of an assembled file, held without copying what the document
// already holds: an incremental save is the file as opened (shared with the
// open document, read-only) followed by the revision it appends; a verbatim
// save is the file as opened alone; a rebuild is one whole buffer. Copies of
// a SavedBytes share their pieces, so handing one to another thread costs
// nothing, and the pieces outlive the document that made them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace pdfm {

class SavedBytes {
public:
    SavedBytes() = default;
    // A whole file in one piece.
    SavedBytes(std::string whole) // NOLINT: implicit, like the string it stands for
        : tail_(std::make_shared<const std::string>(std::move(whole)))
    {
    }
    // `head` (shared, never copied) followed by `tail`.
    SavedBytes(std::shared_ptr<const std::string> head, std::string tail)
        : head_(std::move(head)), tail_(std::make_shared<const std::string>(std::move(tail)))
    {
    }

    // The leading piece (the document's own bytes) and what follows it;
    // either may be empty.
    std::string_view head() const { return head_ ? std::string_view(*head_) : std::string_view(); }
    std::string_view tail() const { return tail_ ? std::string_view(*tail_) : std::string_view(); }
    // The buffer the head piece is, to tell it is a given document's bytes.
    const std::shared_ptr<const std::string>& shared_head() const { return head_; }

    size_t size() const { return head().size() + tail().size(); }
    bool empty() const { return size() == 0; }

    // One contiguous copy of the whole file.
    std::string str() const
    {
        std::string out;
        out.reserve(size());
        out.append(head());
        out.append(tail());
        return out;
    }
    operator std::string() const { return str(); } // NOLINT: callers that need one buffer

private:
    std::shared_ptr<const std::string> head_;
    std::shared_ptr<const std::string> tail_;
};

} // namespace pdfm
