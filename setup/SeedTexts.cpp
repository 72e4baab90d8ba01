/*
 * The seed texts for a new database: core's own, plus the print module's default settings,
 * data-print text and starting layouts.
 */
#include "setup/SeedTexts.h"

#include "printing/definitions/PrintTemplates.h"

namespace quenlar {

SeedTexts defaultSeedTexts()
{
    SeedTexts texts = coreSeedTexts();
    texts.commonPrintSettings = DefaultCommonPrintSettings();
    texts.dataPrintText = DefaultDataPrintText();
    texts.layouts = StartingLayouts();
    return texts;
}

} // namespace quenlar
