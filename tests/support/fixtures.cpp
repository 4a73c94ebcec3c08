/*
 * Shared test fixtures and helpers. ModelTest resets the configuration and the allocation tracker
 * before each test; after it, it destroys the model and checks that no tracked bytes or blocks
 * remain. RecordedModelTest adds a recording sink for the test's duration. Builders append
 * molecules, residua, atoms and frames at the ends of the current world's lists, and counters walk
 * those lists. Other helpers read plain and gzip files, craft gzip streams, and run code under a
 * file size limit, under an address space limit in a child process, or in a memory cgroup.
 */
#include "tests/support/fixtures.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/config.h"
#include "core/hooks.h"
#include "model/memdebug.h"
#include "model/residues.h"
#include "model/worlds.h"

void ModelTest::SetUp() {
    install_engine_sink(nullptr);
    reset_config_defaults();
    // The tracker is reset before the model is built, so only this test's allocations count in the
    // teardown checks.
    memdebug_init();
    init_data_model();
}

void ModelTest::TearDown() {
    destroy_all();
    // Everything allocated through the tracker during the test must be released by destroy_all; a
    // leak fails the test here.
    EXPECT_EQ(memdebug_total, 0) << "bytes left allocated after destroy_all";
    EXPECT_EQ(memdebug_live_blocks(), 0u);
    memdebug_init();
    install_engine_sink(nullptr);
    // Cleared so that a test that started an animation does not leave the flag set for the next
    // one.
    animation_running = 0;
}

void RecordedModelTest::SetUp() {
    ModelTest::SetUp();
    sink_ = std::make_unique<RecordingSink>();
}

void RecordedModelTest::TearDown() {
    // The sink goes before the model is destroyed, the reverse of set-up order.
    sink_.reset();
    ModelTest::TearDown();
}

molecule* add_molecule(const char* name, world* w) {
    // A null world means the current world.
    if (!w) w = cur_world;
    molecule* m = new_molecule();
    m->name = memdebug_strdup(name);
    molecule* tail = last_molecule(w->molecules);
    // Molecules are numbered after the last one, starting at 1 in an empty world.
    m->number = tail ? tail->number + 1 : 1;
    world_append_molecule(w, tail, m);
    return m;
}

residuum* add_residuum(molecule* m, const char* name, i32 number, char chain) {
    residuum* r = new_residuum();
    r->name = memdebug_strdup(name);
    r->number = number;
    r->chain = chain;
    // All three kind bits are cleared before exactly one is chosen below.
    r->flag &= ~(RES_AMINO | RES_NUCLEIC | RES_OTHER);
    i32 t = aa_index_of(residuum_code(name));
    // An index below 20 is a known amino acid. Anything else is looked up among the 5 nucleotide
    // codes, and a name that is neither becomes type 0 of kind RES_OTHER.
    if (t < 20) {
        r->type = (u8)t;
        r->flag |= RES_AMINO;
    } else {
        t = na_index_of(nucleotide_code(name));
        if (t < 5) {
            r->type = (u8)t;
            r->flag |= RES_NUCLEIC;
        } else {
            r->type = 0;
            r->flag |= RES_OTHER;
        }
    }
    molecule_append_residuum(m, last_residuum(m->residua), r);
    return r;
}

// Role flags are chosen from the atom name's first two characters. C, O and N are matched with a
// trailing space, so "CB" or "OG" fall to the side chain, while both "CA" and "CA " are the trace
// atom.
static i32 role_bits(const residuum* r, const char* name) {
    if (r->flag & RES_AMINO) {
        if (!strncmp(name, "CA", 2)) return ATOM_MAINCHAIN | ATOM_TRACE;
        if (!strncmp(name, "C ", 2) || !strncmp(name, "O ", 2) || !strncmp(name, "N ", 2)) return ATOM_MAINCHAIN;
        return ATOM_SIDECHAIN;
    }
    // In a nucleic residuum only names starting with P form the trace; all other atoms get no role
    // bits.
    if ((r->flag & RES_NUCLEIC) && name[0] == 'P') return ATOM_TRACE;
    return 0;
}

atom* add_atom(residuum* r, const char* name, f32 x, f32 y, f32 z, u8 element, i32 number) {
    atom* a = new_atom();
    a->name = memdebug_strdup(name);
    a->frame->x = x;
    a->frame->y = y;
    a->frame->z = z;
    a->element = element;
    a->number = number;
    a->flag |= role_bits(r, name);
    // Display coordinates are derived after the frame is filled, so they follow x, y and z.
    update_display_coords(a);
    residuum_append_atom(r, last_atom(r->atoms), a);
    return a;
}

coordinate_frame* add_frame(atom* a, f32 x, f32 y, f32 z) {
    coordinate_frame* f = new_frame();
    f->x = x;
    f->y = y;
    f->z = z;
    // The new frame goes after the atom's last one, so frames keep the order in which they were
    // added.
    insert_frame_after(last_frame(a->frame), f);
    return f;
}

molecule* add_peptide(int nres, const char* name, world* w) {
    molecule* m = add_molecule(name, w);
    int number = 1;
    for (int i = 0; i < nres; i++) {
        // Residues lie 3.8 apart along x from 0, each with N, CA, C, O and CB, elements given by
        // atomic number. Atom numbers run on across the molecule, so residue 2 has atoms 6 to 10.
        residuum* r = add_residuum(m, "ALA", i + 1);
        f32 x = 3.8f * (f32)i;
        add_atom(r, "N  ", x - 1.2f, 0.4f, 0, 7, number++);
        add_atom(r, "CA ", x, 0, 0, 6, number++);
        add_atom(r, "C  ", x + 1.2f, 0.4f, 0, 6, number++);
        add_atom(r, "O  ", x + 1.2f, 1.6f, 0, 8, number++);
        add_atom(r, "CB ", x, -1.0f, 1.0f, 6, number++);
    }
    return m;
}

void bond(atom* a, atom* b) {
    // Two directed entries, one from each atom, make the bond visible from either end.
    add_bond(a, b, 1);
    add_bond(b, a, 1);
}

int count_atoms(const molecule* m) {
    int n = 0;
    for (residuum* r = m->residua; r; r = r->next)
        for (atom* a = r->atoms; a; a = a->next) n++;
    return n;
}

int count_residua(const molecule* m) {
    int n = 0;
    for (residuum* r = m->residua; r; r = r->next) n++;
    return n;
}

int count_molecules(const world* w) {
    int n = 0;
    for (molecule* m = w->molecules; m; m = m->next) n++;
    return n;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string first_lines(const std::string& path, int n) {
    std::string all = read_file(path);
    // An empty or unreadable file counts as a test failure, but an empty string is still returned.
    if (all.empty()) ADD_FAILURE() << "nothing to read in " << path;
    size_t end = 0;
    // end moves past one newline per line; with fewer than n lines the whole text is returned. For
    // example, "a\nb\nc" with n=2 gives "a\nb\n".
    for (int i = 0; i < n && end < all.size(); i++) {
        size_t line_end = all.find('\n', end);
        end = line_end == std::string::npos ? all.size() : line_end + 1;
    }
    return all.substr(0, end);
}

std::string read_gz_file(const std::string& path) {
    std::string text;
    gzFile f = gzopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty string.
    if (!f) return text;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    gzclose(f);
    return text;
}

namespace {

// `text` compressed at gzip's best into a member that `flush` ends
// (Z_FINISH) or leaves open at a byte boundary (Z_FULL_FLUSH).
std::string gzip_deflated(const std::string& text, int flush) {
    z_stream z{};
    std::string out;
    // windowBits 15+16 asks zlib for a gzip header and trailer around the deflate data, instead of
    // a zlib wrapper.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return out;
    // The buffer is sized from deflateBound with 16 bytes added, so that one deflate call can take
    // all the input.
    out.resize(deflateBound(&z, (uLong)text.size()) + 16);
    z.next_in = (Bytef*)text.data();
    z.avail_in = (uInt)text.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    int ret = deflate(&z, flush);
    // Z_FINISH must end the stream and Z_FULL_FLUSH must return Z_OK, and in both cases no input
    // may be left over.
    if (ret != (flush == Z_FINISH ? Z_STREAM_END : Z_OK) || z.avail_in) ADD_FAILURE() << "cannot compress";
    // Trimmed to the bytes actually produced.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::string gzip_member(const std::string& text) { return gzip_deflated(text, Z_FINISH); }

// The full flush leaves the member open at a byte boundary, so all of text decompresses before the
// appended block header is reached.
std::string gzip_damaged_after(const std::string& text) {
    // The block header 0x07: the last block, of the reserved type 3.
    return gzip_deflated(text, Z_FULL_FLUSH) + std::string("\x07\x00\x00\x00", 4);
}

// Each case pairs a label, the damaged bytes and the message expected from the reader. The second
// case is a valid member of head, followed by tail's member with its first three bytes replaced.
std::vector<gzip_damage> gzip_damages_after(const std::string& head, const std::string& tail) {
    // The method byte 9 (only 8, deflate, exists) in place of the member's own.
    return {{"inside its member", gzip_damaged_after(head), "invalid block type"},
            {"in a second member's header", gzip_member(head) + "\x1f\x8b\x09" + gzip_member(tail).substr(3),
             "unknown compression method"}};
}

// Writes one member of head, then the same compressed body member times times, so the file
// decompresses to head followed by body repeated while body is compressed only once.
void write_gzip_repeating(const std::string& path, const std::string& head, const std::string& body, long times) {
    std::ofstream out(path, std::ios::binary);
    out << gzip_member(head);
    std::string member = gzip_member(body);
    for (long k = 0; k < times; k++) out << member;
    // A failed write, such as one under a file size limit, is reported as a test failure.
    if (!out.flush()) ADD_FAILURE() << "cannot write " << path;
}

unsigned long long write_gzip_file(const std::string& path, const std::string& text, int level) {
    // The level goes into the mode string, so level 9 gives "wb9".
    gzFile out = gzopen(path.c_str(), ("wb" + std::to_string(level)).c_str());
    bool written = out && gzwrite(out, text.data(), (unsigned)text.size()) == (int)text.size();
    if (out && gzclose(out) != Z_OK) written = false;
    struct stat st;
    // Returns the compressed size on disk, or 0 if opening, writing, closing or stat failed.
    return written && stat(path.c_str(), &st) == 0 ? (unsigned long long)st.st_size : 0;
}

std::string make_temp_dir() {
    const char* base = getenv("TMPDIR");
    // TMPDIR is used when it is set and non-empty, else /tmp; mkdtemp replaces the six X
    // characters in the string itself.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zeltest-XXXXXX";
    if (!mkdtemp(&pattern[0])) ADD_FAILURE() << "cannot create a temporary directory";
    return pattern;
}

int with_file_size_limit(long bytes, const std::function<int()>& write) {
    rlimit saved;
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) ADD_FAILURE() << "cannot read the file size limit";
    rlimit small = saved;
    small.rlim_cur = (rlim_t)bytes;
    // SIGXFSZ is ignored, so going past the limit makes write calls fail instead of ending the
    // test process; the old handler and limit are restored after write returns.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) ADD_FAILURE() << "cannot limit the file size";
    int result = write();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    return result;
}

int in_child_with_address_room(size_t room, const std::function<int()>& work) {
    // This exit code tells the parent that the limit could not be set, and it is returned as -2
    // like a failed fork; work must therefore not return 125 itself.
    const int no_limit = 125;
    // Flushes stdio buffers, so the child does not write the parent's pending output a second
    // time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -2;
    if (pid == 0) {
        unsigned long long kb = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) kb = strtoull(line.c_str() + 7, nullptr, 10);
        rlimit lim{(rlim_t)(kb * 1024 + room), (rlim_t)(kb * 1024 + room)};
        if (kb == 0 || setrlimit(RLIMIT_AS, &lim) != 0) _exit(no_limit);
        // _exit ends the child without running the parent's atexit handlers or flushing its copies
        // of stdio buffers.
        _exit(work());
    }
    int status = 0;
    // A child ended by a signal, or a failed wait, gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == no_limit ? -2 : WEXITSTATUS(status);
}

// Finds the process's group in the cgroup v1 memory hierarchy and in the v2 unified one. It then
// tries to create a new child group with the byte limit in each, v1 first. A group whose limit
// reads back differently is removed; the path of the first that holds the limit is returned, or an
// empty string.
std::string limited_group(size_t limit) {
    std::ifstream in("/proc/self/cgroup");
    std::string line, v1, v2;
    while (std::getline(in, line)) {
        size_t first = line.find(':'), second = line.find(':', first + 1);
        std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        if (controllers == "memory") v1 = "/sys/fs/cgroup/memory" + path;
        if (line.compare(0, 3, "0::") == 0) v2 = "/sys/fs/cgroup" + path;
    }
    // The counter keeps names distinct across calls, and the pid keeps them distinct across test
    // processes.
    static int made = 0;
    const std::string name = "/zel-budget-" + std::to_string(getpid()) + "-" + std::to_string(made++);
    for (auto [base, file] : {std::pair{v1, "memory.limit_in_bytes"}, std::pair{v2, "memory.max"}}) {
        if (base.empty() || mkdir((base + name).c_str(), 0755) != 0) continue;
        std::ofstream(base + name + "/" + file) << limit;
        std::ifstream check(base + name + "/" + file);
        size_t set = 0;
        if (check >> set && set == limit) return base + name;
        rmdir((base + name).c_str());
    }
    return "";
}

bool enter_group(const std::string& group) {
    std::ofstream procs(group + "/cgroup.procs");
    // Writing the pid moves the calling process into the group; the result is false if the write
    // failed.
    procs << getpid() << std::flush;
    return (bool)procs;
}

size_t group_usage(const std::string& group) {
    size_t usage = 0;
    // memory.current is the v2 file and memory.usage_in_bytes the v1 one; the result is 0 if
    // neither can be read.
    for (const char* file : {"memory.current", "memory.usage_in_bytes"}) {
        std::ifstream in(group + "/" + file);
        if (in >> usage) return usage;
    }
    return 0;
}

size_t fill_group_file_cache(const std::string& group, const std::string& path, size_t bytes) {
    // Writes bytes rounded up to whole 1 MiB blocks, so 2.5 MiB writes 3 MiB.
    std::string block(1 << 20, 'x');
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (size_t done = 0; fd >= 0 && done < bytes; done += block.size())
        if (write(fd, block.data(), block.size()) != (ssize_t)block.size()) ADD_FAILURE() << "cannot write " << path;
    // Written back and dropped, so that the pages come in anew, charged to
    // the group that reads them.
    if (fd < 0 || fsync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
        ADD_FAILURE() << "cannot write " << path;
    if (fd >= 0) close(fd);
    fflush(nullptr);
    // A forked child joins the group and reads the file, so only the child is charged and the test
    // process stays in its own group.
    pid_t pid = fork();
    if (pid == 0) {
        if (!enter_group(group)) _exit(1);
        int in = open(path.c_str(), O_RDONLY);
        // Reading the whole file brings its pages back into the cache, charged to the group.
        while (in >= 0 && read(in, &block[0], block.size()) > 0) {
        }
        _exit(in >= 0 ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "the group's file cache could not be filled";
    // Measured after the child has exited, so the usage shows the file cache its reading left in
    // the group.
    return group_usage(group);
}
