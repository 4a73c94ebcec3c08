#include "tools/casp_export.h"

#include "core/hooks.h"
#include "files/messages.h"
#include "files/one_line.h"
#include "files/pdb_writer.h"
#include "platform/replace_file.h"

// Each field stays on its record's line: a line break in one would put the
// rest of it before the MODEL record, where readers of the file take an
// ATOM record for one outside any model and refuse the file.
void write_casp_header(FILE* file, const casp_fields& fields) {
    fputs("PFRMAT TS\n", file);
    fprintf(file, "TARGET %s\n", one_line_text(fields.target.c_str()).c_str());
    fprintf(file, "MODEL  %s %s\n", one_line_text(fields.model.c_str()).c_str(),
            fields.refined ? "REFINED" : "UNREFINED");
    fprintf(file, "AUTHOR %s\n", one_line_text(fields.author.c_str()).c_str());
    size_t start = 0;
    while (start <= fields.method.size()) {
        size_t end = fields.method.find('\n', start);
        if (end == std::string::npos) end = fields.method.size();
        std::string line = fields.method.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) fprintf(file, "REMARK %s\n", one_line_text(line.c_str()).c_str());
        start = end + 1;
    }
}

int export_casp_file(const char* path, const casp_fields& fields, float error_estimate) {
    replacing_file out = open_replacing(path);
    if (!out.file) {
        output_not_saved(out, false, path);
        return -1;
    }
    write_casp_header(out.file, fields);
    int written = write_pdb_casp(out.file, error_estimate);
    if (!finish_replacing(out, written == 0)) {
        if (written == PDB_VALUES_REFUSED) return -1;  // the writer has said so
        output_not_saved(out, true, path);
        return -1;
    }
    set_status_text("File saved.");
    return 0;
}
