/*
 * Decodes the three archive files from their bytes into a RawArchive and notes what breaks the
 * layout as text in Problems, reading on where it can. The order of steps matters: lines come
 * first because each entry's FirstLine is checked against them, then entries, then index pages.
 * Tree walks those pages from the root to collect Keys, and only then can keys and entries be
 * compared.
 */
#include "tests/support/archive_reader.h"

#include <cstring>
#include <set>

#include "tests/support/files.h"

namespace {

// An item is 4 bytes RecNo, 4 bytes RightPage, a length byte and 75 key bytes, hence KeyMax + 9 =
// 84.
constexpr size_t LineBytes = 76, EntryBytes = 80, KeyMax = 75, PageSlots = 38, ItemWidth = KeyMax + 9;
constexpr size_t PageRecordBytes = ItemWidth * PageSlots + 5;  // 3197
// Bytes used by the header's fields, 4 + 4 + 4 + 2; the reserved zero bytes start at this offset.
constexpr size_t HeaderFields = 14;
// Half of PageSlots: the least fill accepted for a page other than the root.
constexpr int MinItems = 19;

// Goes from the highest byte down, so the first byte ends up lowest. The cast to uint8_t keeps a
// byte above 127 from spreading its sign; FF FF FF FF gives -1. The caller makes sure that four
// bytes exist at that offset.
int32_t Int32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return static_cast<int32_t>(v);
}

// The bytes 7D 0C give 0x0C7D = 3197, the record size of an index page.
uint16_t Uint16At(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Bytes compared unsigned; a proper prefix sorts first.
int CompareBytes(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Serves one archive only: Seen, LeafDepth and Order gather state during the tree walk and are
// never reset. The archive is held by reference and must outlive the reader.
struct Reader {
  explicit Reader(RawArchive& a) : A(a) {}
  RawArchive& A;
  void Problem(const std::string& what) { A.Problems.push_back(what); }

  // The header of a record file of records of `size` bytes; false when there is none.
  bool Header(const std::string& file, const std::string& b, size_t size, RawFileHeader& h) {
    // Also keeps the fixed offsets below in range, as both record sizes exceed the 14 bytes of
    // fields.
    if (b.size() < size) {
      Problem(file + " is shorter than its header record");
      return false;
    }
    if (b.size() % size != 0) Problem(file + " is not a whole number of " + std::to_string(size) + "-byte records");
    h.FreeHead = Int32At(b, 0);
    h.FreeCount = Int32At(b, 4);
    h.TreeRoot = Int32At(b, 8);
    h.RecordSize = Uint16At(b, 12);
    if (h.RecordSize != size) Problem(file + " header: record size " + std::to_string(h.RecordSize));
    // Nothing in this system puts a record on the reusable chain.
    if (h.FreeHead != -1 || h.FreeCount != 0) Problem(file + " header: a reusable chain");
    // Stops at the first nonzero byte, so a header full of garbage yields one problem instead of
    // thousands.
    for (size_t i = HeaderFields; i < size; i++)
      if (b[i] != 0) {
        Problem(file + " header: reserved byte " + std::to_string(i) + " is not zero");
        break;
      }
    return true;
  }

  void LineFile(const std::string& b) {
    if (b.size() % LineBytes != 0) Problem("VAGA.STR is not a whole number of 76-byte records");
    // A partial record at the end is reported above but not decoded.
    for (size_t at = 0; at + LineBytes <= b.size(); at += LineBytes) {
      size_t len = static_cast<uint8_t>(b[at]);
      // Cut to 75 so that the text cannot run into the next record.
      if (len > KeyMax) {
        Problem("VAGA.STR record " + std::to_string(at / LineBytes) + ": length " + std::to_string(len));
        len = KeyMax;
      }
      A.Lines.push_back(b.substr(at + 1, len));
    }
    if (!A.Lines.empty() && A.Lines.back() != "\f") Problem("VAGA.STR does not end with a terminator");
  }

  void DataFile(const std::string& b) {
    if (!Header("VAGA.DAT", b, EntryBytes, A.DataHeader)) return;
    if (A.DataHeader.TreeRoot != 0) Problem("VAGA.DAT header: a tree root in a data file");
    // Starts past the header, so the first entry is record 80 / 80 = 1.
    for (size_t at = EntryBytes; at + EntryBytes <= b.size(); at += EntryBytes) {
      size_t rec = at / EntryBytes;
      size_t len = static_cast<uint8_t>(b[at]);
      // A length of 200 is cut to 75; a length of 0 is reported and kept, giving an empty title.
      if (len < 1 || len > KeyMax) {
        Problem("VAGA.DAT record " + std::to_string(rec) + ": title length " + std::to_string(len));
        len = len > KeyMax ? KeyMax : len;
      }
      RawEntry e{b.substr(at + 1, len), Int32At(b, at + 76)};
      if (e.FirstLine < 0 || static_cast<size_t>(e.FirstLine) >= A.Lines.size()) {
        Problem("VAGA.DAT record " + std::to_string(rec) + ": FirstLine " + std::to_string(e.FirstLine) +
                " outside VAGA.STR");
      } else {
        size_t l = static_cast<size_t>(e.FirstLine);
        if (l > 0 && A.Lines[l - 1] != "\f")
          Problem("VAGA.DAT record " + std::to_string(rec) + ": FirstLine " + std::to_string(e.FirstLine) +
                  " is not the first line of an entry");
        while (l < A.Lines.size() && A.Lines[l] != "\f") l++;
        if (l == A.Lines.size()) Problem("VAGA.DAT record " + std::to_string(rec) + ": no terminator after its lines");
      }
      // Stored even when faulty, so that Entries[i] remains record i + 1 for the key check.
      A.Entries.push_back(e);
    }
  }

  void IndexPages(const std::string& b) {
    if (!Header("VAGA.IDX", b, PageRecordBytes, A.IndexHeader)) return;
    for (size_t at = PageRecordBytes; at + PageRecordBytes <= b.size(); at += PageRecordBytes) {
      std::string where = "VAGA.IDX page " + std::to_string(at / PageRecordBytes);
      RawPage p;
      p.ItemCount = static_cast<uint8_t>(b[at]);
      p.LeftPage = Int32At(b, at + 1);
      if (p.ItemCount > static_cast<int>(PageSlots)) Problem(where + ": " + std::to_string(p.ItemCount) + " items");
      // ItemCount keeps the value found in the file, but no more than the 38 slots that exist are
      // read.
      for (int i = 0; i < p.ItemCount && i < static_cast<int>(PageSlots); i++) {
        // The second item (i = 1) of page 1 starts at 3197 + 5 + 84 = 3286.
        size_t it = at + 5 + i * ItemWidth;
        size_t len = static_cast<uint8_t>(b[it + 8]);
        if (len > KeyMax) {
          Problem(where + " item " + std::to_string(i + 1) + ": key length " + std::to_string(len));
          len = KeyMax;
        }
        p.Items.push_back({Int32At(b, it), Int32At(b, it + 4), b.substr(it + 9, len)});
      }
      A.Pages.push_back(p);
    }
  }

  // Walks the tree from the root in key order: every page once, fill, leaf level, key order.
  std::set<int32_t> Seen;
  int LeafDepth = 0;
  bool Order = true;
  // Visits LeftPage first, then each item's key followed by its RightPage, which brings the keys
  // out in ascending order when the tree is sound. The root has depth 1.
  void Walk(int32_t page, int depth) {
    std::string where = "VAGA.IDX page " + std::to_string(page);
    if (page < 1 || static_cast<size_t>(page) > A.Pages.size()) {
      Problem(where + " is linked but lies outside the file");
      return;
    }
    // Besides finding shared pages, this ends the recursion when links form a loop.
    if (!Seen.insert(page).second) {
      Problem(where + " is linked twice");
      return;
    }
    const RawPage& p = A.Pages[page - 1];
    bool root = depth == 1;
    if (p.ItemCount < (root ? 1 : MinItems)) Problem(where + ": only " + std::to_string(p.ItemCount) + " items");
    // A leaf has no child links at all, an inner page has all of them. A page mixing both is left
    // before its keys are added.
    bool leaf = p.LeftPage == 0;
    for (const RawItem& it : p.Items)
      if ((it.RightPage == 0) != leaf) {
        Problem(where + ": leaf and inner links mixed");
        return;
      }
    if (leaf) {
      A.LeafPages++;
      // The first leaf reached sets the level that every later leaf must share.
      if (LeafDepth == 0) LeafDepth = depth;
      if (depth != LeafDepth) Problem(where + ": a leaf on level " + std::to_string(depth));
    } else {
      Walk(p.LeftPage, depth + 1);
    }
    for (const RawItem& it : p.Items) {
      // Equal keys count as out of order too. Order drops to false after the first report, since
      // one misplaced key could set off many more.
      if (!A.Keys.empty() && CompareBytes(A.Keys.back().first, it.Key) >= 0 && Order) {
        Problem(where + ": key \"" + it.Key + "\" out of order");
        Order = false;
      }
      A.Keys.emplace_back(it.Key, it.RecNo);
      if (!leaf) Walk(it.RightPage, depth + 1);
    }
  }

  void Tree() {
    int32_t root = A.IndexHeader.TreeRoot;
    if (root == 0) {
      if (!A.Pages.empty()) Problem("VAGA.IDX: pages but an empty tree");
      return;
    }
    if (root < 1 || static_cast<size_t>(root) > A.Pages.size()) {
      Problem("VAGA.IDX header: root " + std::to_string(root) + " outside the file");
      return;
    }
    Walk(root, 1);
    A.Height = LeafDepth;
    // Seen holds only page numbers within the file, so the subtraction cannot go below zero.
    if (Seen.size() != A.Pages.size())
      Problem("VAGA.IDX: " + std::to_string(A.Pages.size() - Seen.size()) + " pages not in the tree");
  }

  // Every key names one record, whose title it is, and every record has its key.
  void KeysAgainstEntries() {
    // Records are numbered from 1, so slot 0 stays unused.
    std::vector<int> keyed(A.Entries.size() + 1, 0);
    for (const auto& [key, rec] : A.Keys) {
      if (rec < 1 || static_cast<size_t>(rec) > A.Entries.size()) {
        Problem("key \"" + key + "\" names record " + std::to_string(rec) + " outside VAGA.DAT");
        continue;
      }
      // Counts after testing: the first key passes, a second one for the same record is reported.
      if (keyed[rec]++) Problem("record " + std::to_string(rec) + " has two keys");
      if (A.Entries[rec - 1].Title != key)
        Problem("key \"" + key + "\" names record " + std::to_string(rec) + " titled \"" + A.Entries[rec - 1].Title + "\"");
    }
    for (size_t r = 1; r < keyed.size(); r++)
      if (!keyed[r]) Problem("record " + std::to_string(r) + " has no key");
  }
};

}  // namespace

RawArchive ReadRawArchive(const std::string& dir) {
  RawArchive a;
  Reader r(a);
  std::string str, dat, idx;
  if (!FileBytes(dir + "/VAGA.STR", str)) r.Problem("VAGA.STR is missing");
  r.LineFile(str);
  if (FileBytes(dir + "/VAGA.DAT", dat))
    r.DataFile(dat);
  else
    r.Problem("VAGA.DAT is missing");
  if (FileBytes(dir + "/VAGA.IDX", idx)) {
    r.IndexPages(idx);
    r.Tree();
  } else {
    r.Problem("VAGA.IDX is missing");
  }
  // Runs even when a file is missing; without an index, each entry is then reported as having no
  // key.
  r.KeysAgainstEntries();
  return a;
}

std::vector<std::string> RawEntryLines(const RawArchive& a, int32_t first) {
  std::vector<std::string> lines;
  // A negative first starts at the end and gives no lines, as does one past the end or on a
  // terminator.
  for (size_t l = first < 0 ? a.Lines.size() : static_cast<size_t>(first); l < a.Lines.size() && a.Lines[l] != "\f"; l++)
    lines.push_back(a.Lines[l]);
  return lines;
}

std::string ProblemText(const RawArchive& a) {
  std::string text;
  for (const std::string& p : a.Problems) text += p + "\n";
  return text;
}
