/*
 * Answers each lookup with its not-found value, whatever name or id is asked.
 */
#include "game/data/TextTable.h"

int32_t CTextTable::GetTextId(const char* /*pName*/)
{
    return -1;
}

const GlyphCode* CTextTable::GetText(int32_t /*nTextId*/)
{
    return nullptr;
}
