/*
 * Builds a page in one pass around a stream: the player's text up to its last closing body tag,
 * the element's tag with the packed header in an attribute, the packed stream as escaped text,
 * then the player's remaining text. Stream bytes go through the packer, then the escaper, to the
 * caller's writer. Start must succeed before Append or Finish, because it creates both stages.
 * WritePage runs the same steps over a stream that is already complete.
 */
#include <algorithm>
#include <array>
#include <string>
#include <system_error>

#include "container/Page.h"
#include "container/PageForm.h"
#include "container/StreamPacker.h"
#include "stream/ReadAnimation.h"

namespace tarvomi {

using namespace page_form;

namespace {

const auto AsBytes = [](std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
};

}  // namespace

// The packed stream's bytes as the element's text, escaped where script text needs it.
class PageStreamWriter::EscapedText {
 public:
  explicit EscapedText(const ByteWriter& write) : write_(write) {}
  void Append(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
      if (NeedsEscape(byte)) {
        text_.push_back(kEscape);
        // The shifted byte never needs escaping itself: '<' (60) becomes "=|" (124), and NUL
        // becomes "=@" (64).
        text_.push_back(static_cast<std::uint8_t>(byte + 64));
      } else {
        text_.push_back(byte);
      }
    }
    // Tested once per call, so a long piece can take the text past kBlock; a shorter rest waits
    // for Flush.
    if (text_.size() >= kBlock) Flush();
  }
  void Flush() {
    write_(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 18;
  // Refers to the owning writer's write_, which must outlive this object.
  const ByteWriter& write_;
  std::vector<std::uint8_t> text_;
};

PageStreamWriter::PageStreamWriter(ByteWriter write) : write_(std::move(write)) {}
PageStreamWriter::~PageStreamWriter() = default;

Result<PageStreamWriter::HeaderText> PageStreamWriter::Start(std::span<const std::uint8_t> player,
                                                             std::span<const std::uint8_t> header) {
  const std::string_view page(reinterpret_cast<const char*>(player.data()), player.size());
  const std::size_t body = page.rfind(kBodyClose);
  if (!page.starts_with(kDocumentType) || body == std::string_view::npos ||
      page.find(kStreamOpen) != std::string_view::npos) {
    return Failure(
        "the player page is not one the build made (no place for a stream, or one there)");
  }
  // Copied, so the caller need not keep `player` until Finish.
  suffix_.assign(page.substr(body));
  // Counts the bytes before the header's text: with the body tag at 1000, the two tag parts (59
  // and 38) give offset 1097.
  std::int64_t written = 0;
  for (const std::string_view part : {page.substr(0, body), kStreamOpen, kPacked}) {
    write_(AsBytes(part));
    written += static_cast<std::int64_t>(part.size());
  }
  const HeaderText text{written, HeadText(header)};
  write_(AsBytes(text.Text));
  write_(AsBytes(kPackedTagEnd));
  text_ = std::make_unique<EscapedText>(write_);
  packer_ = std::make_unique<StreamPacker>(
      [this](std::span<const std::uint8_t> bytes) { text_->Append(bytes); }, header);
  return text;
}

std::string PageStreamWriter::HeadText(std::span<const std::uint8_t> header) {
  std::string text;
  // Base64 length depends only on the byte count, so a completed header of equal length fits
  // exactly over the first text.
  AppendBase64(text, StreamPacker::Prefix(header));
  return text;
}

void PageStreamWriter::Append(std::span<const std::uint8_t> bytes) { packer_->Append(bytes); }

std::string PageStreamWriter::Finish(std::span<const std::uint8_t> header) {
  // The packer's last chunks land in text_, so it is flushed after them and before the closing
  // tag.
  packer_->Finish();
  text_->Flush();
  write_(AsBytes(kStreamClose));
  write_(AsBytes(suffix_));
  return HeadText(header);
}

Result<> WritePage(std::span<const std::uint8_t> player, ByteSource& stream,
                   const ByteWriter& write) {
  AnimationHeader header;
  if (const LoadOutcome checked = CheckStreamHeader(stream, -1, header);
      checked.Status != LoadStatus::Loaded) {
    if (checked.Status == LoadStatus::ReadError) {
      return Failure(checked.Error);
    }
    return Failure(std::string("not a bare stream: ") + DescribeLoadStatus(checked.Status));
  }
  try {
    std::vector<std::uint8_t> block(std::size_t{1} << 20);
    stream.Seek(0);
    std::size_t count = stream.Read(block);
    const std::size_t headerLength = StreamHeaderLength(block);  // the header loaded: it is all there
    PageStreamWriter page(write);
    // A copy, because later reads overwrite `block` while Finish still needs the header.
    const std::vector<std::uint8_t> head(block.begin(),
                                         block.begin() + static_cast<std::ptrdiff_t>(headerLength));
    if (const auto started = page.Start(player, head); !started) return started.Error();
    page.Append(std::span(block).first(count).subspan(headerLength));
    while ((count = stream.Read(block)) > 0) page.Append(std::span(block).first(count));
    page.Finish(head);  // the header as it was: the text written at the start stands
  } catch (const std::system_error& error) {
    // Part of the page may already be written by now.
    return Failure(error.code());
  }
  return {};
}

}  // namespace tarvomi
