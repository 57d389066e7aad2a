/*
 * Supplies the horizontal document's own parts of a save, as two callbacks, to
 * SaveDocumentWithRecord, which runs the steps around them.
 */
#include "save_horizontal.h"

#include "kvt/appcore/strings.h"
#include "kvt/horizontal/horz_doc.h"
#include "kvt/horizontal/jhd_file.h"

#include <filesystem>

SaveAnalysisResult SaveHorizontal(CHorzDoc& doc, const SaveHorizontalInputs& inputs) {
    DocumentSaveSteps steps;
    steps.documentPath = doc.GetPathName();
    steps.folderWithPath = true;
    steps.write = [&](const std::string& path, std::string* error, SaveAnalysisResult& result) {
        // Must come before the write, which takes its bytes from the document's data as it stands
        // then.
        doc.PrepareStore();
        if (!WriteJhdFile(doc.Data(), path, error))
            return false;
        std::string comparisonError;
        const std::string title = std::filesystem::path(path).stem().string();
        result.comparisonWritten = doc.ExportMeanCycleFile(title, &comparisonError);
        if (!result.comparisonWritten && !comparisonError.empty())
            result.message =
                FormatResourceString(kStrFileNotSaved, {title + ".kvc", comparisonError});
        // Reached only once the JHD file is written, so a failed write leaves the document's path
        // and modified state alone.
        doc.SetPathName(path);
        doc.SetSaved();
        return true;
    };
    // Built when called, not up front, so that it carries the date and comment as stored by the
    // write.
    steps.record = [&] {
        const HorzData& data = doc.Data();
        return MovaRecord{
            {}, {}, "2", "0000000000", data.date, data.comment, std::to_string(data.cycleCount)};
    };
    return SaveDocumentWithRecord(doc.App(), inputs.patientBar, steps);
}
