#pragma once
// A suite with one patient and one frontal and one sagittal analysis of the same jaw
// motion, and the start of the analysis program that makes their horizontal data.

#include "tests/kvt/app/suite_fixture.h"

#include "horz_fixture.h"

#include "kvt/app/horz_document.h"
#include "kvt/app/resource_ids.h"
#include "kvt/app/select_dialogs.h"
#include "kvt/horizontal/ui/new_horz_dlg.h"

#include <filesystem>
#include <string>

class HorzPairTest : public SuiteTest {
protected:
    // The patient, and the two analyses of `front` (the sagittal one seen from the side)
    // with their records.
    void AddAnalysisPair(const JawMotion& front) {
        AddPatient("19900412");
        folder = m_dbDir + "Mova/" + kPatient + "/";
        std::filesystem::create_directories(folder);
        JawMotion side = front;
        side.sagittal = true;
        WriteJawAnalysis(folder + "0000000001.kvt", front, 4, {1, 1, 1}, "20240105");
        WriteJawAnalysis(folder + "0000000002.kvt", side, 4, {1, 1, 1}, "20240105");
        AddAnalysisRecord("0000000001", "0", kPhoto, "20240105", "front");
        AddAnalysisRecord("0000000002", "1", kPhoto, "20240105", "side");
    }
    // The patient-only start's horizontal choice with the only frontal and sagittal
    // analysis; the new document, or null when the start made none or several.
    CHorzDocument* StartWithThePair() {
        OnModal<CNewCombinationSelectDlg>([](CNewCombinationSelectDlg* dlg) {
            dlg->Choose(1);
            dlg->accept();
        });
        OnModal<CNewHorzDlg>([](CNewHorzDlg* dlg) {
            dlg->FrontalList()->item(0, 0)->setCheckState(Qt::Checked);
            dlg->SagittalList()->item(0, 0)->setCheckState(Qt::Checked);
            dlg->accept();
        });
        if (!Start(kPatient))
            return nullptr;
        const auto& docs = m_app->Template(kvtid::kTplHorizontal)->Documents();
        if (docs.size() != 1)
            return nullptr;
        return qobject_cast<CHorzDocument*>(docs.front());
    }

    std::string folder;
};
