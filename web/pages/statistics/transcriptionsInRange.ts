// The user's transcription records of a date range, read from the service's copy of the history.
import { getTranscriptionsClient, type ServerTranscription } from '../../api/transcriptions';
import { timestampMs } from './statisticsSummary';

const PAGE_SIZE = 500;
// The service lists the newest records first; only the 5,000 most recent are ever examined.
const MAX_PAGES = 10;

// The records whose timestamp lies between start and end, both included, in the order the service
// sent them. Records whose timestamp does not parse are skipped and never end the paging. A client
// error ends the fetching and reaches the caller.
//
// The shared client sends with its own token getter, the stored-token reader, and keeps it: a getter
// that returned the token passed in would go on sending that token after a refresh had replaced it.
export async function fetchTranscriptionsInRange(
  _accessToken: string,
  start: Date,
  end: Date,
): Promise<ServerTranscription[]> {
  const client = getTranscriptionsClient();
  const from = start.getTime();
  const to = end.getTime();
  const kept: ServerTranscription[] = [];
  for (let page = 0; page < MAX_PAGES; page++) {
    const { transcriptions, has_more } = await client.listTranscriptions({ limit: PAGE_SIZE, offset: page * PAGE_SIZE });
    if (!transcriptions?.length) break;
    let oldest = Infinity;
    for (const record of transcriptions) {
      const ms = timestampMs(record.timestamp);
      if (ms === null) continue;
      oldest = Math.min(oldest, ms);
      if (ms >= from && ms <= to) kept.push(record);
    }
    if (oldest < from || !has_more || transcriptions.length < PAGE_SIZE) break;
  }
  return kept;
}
