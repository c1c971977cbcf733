// ReadRecord: the text of the entry read last.
#include "suite/store/pair_access.h"
#include "suite/store/text_coding.h"

namespace {

// Follows the data chain from first, expanding into the decoder.
uint16_t DecodeChain(PairAccess* access, uint32_t first, RecordTextDecoder* decoder) {
    static BlockMarks marks;
    marks.Clear();
    const uint32_t payload = access->data.BlockSize() - 2u;
    uint32_t block = first;
    for (;;) {
        if (!marks.Mark(block)) return kStoreDamaged;
        const uint8_t* bytes = access->data.Block(block);
        if (bytes == nullptr) return kStoreDamaged;
        RecordTextDecoder::Result r = decoder->Feed(bytes, payload);
        uint16_t link = GetWord(bytes + payload);
        if (r == RecordTextDecoder::kBadCode) return kStoreDamaged;
        if (r == RecordTextDecoder::kDone) {
            // The block that holds the end of the text ends the chain; one
            // that links on leads readers into blocks that are not this
            // record's.
            return decoder->Truncated() || link == kLastDataBlockLink ? kStoreOk : kStoreDamaged;
        }
        // The chain ended without an end mark.
        if (link == kLastDataBlockLink) return kStoreDamaged;
        block = link == 0 ? block + 1 : link;
    }
}

}  // namespace

void ReadRecord(char* buffer, std::size_t bufferSize) {
    RecordSet& set = SelectedSet;
    RecordTextDecoder decoder(buffer, bufferSize);
    decoder.Finish();
    if (set.EntryDataBlock == 0) {
        set.StoreStatus = kStoreNotFound;
        return;
    }
    uint16_t status = BeginOperation();
    if (status == kStoreOk) {
        PairAccess& access = CurrentAccess();
        status = DecodeChain(&access, set.EntryDataBlock, &decoder);
        decoder.Finish();
        if (status == kStoreOk && decoder.Truncated()) status = kStoreTruncated;
        status = EndOperation(status);
    }
    set.StoreStatus = status;
}
