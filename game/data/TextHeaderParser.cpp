/*
 * Confirms that a text header exists. The call is counted and its path kept before the check, so a
 * refused request still leaves its trace and m_nParseCalls minus m_nParsed is the number of
 * failures; a null path is recorded as empty text.
 */
#include "game/data/TextHeaderParser.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

CTextHeaderParser::CTextHeaderParser()
{
    TraceCall("CTextHeaderParser::CTextHeaderParser");
}

bool CTextHeaderParser::Parse(const char* pPath)
{
    TraceCall("CTextHeaderParser::Parse");
    ++m_nParseCalls;
    StringCopyBounded(m_sLastPath, sizeof(m_sLastPath), pPath ? pPath : "");
    if (!pPath || !pPath[0] || !MorvaEngine::CFile::Exists(pPath, nullptr))
    {
        LogPrintf("Text header %s could not be read\n", pPath ? pPath : "(none)");
        return false;
    }
    ++m_nParsed;
    return true;
}
