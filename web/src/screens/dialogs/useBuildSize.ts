// The current build of a key, for its size and version: asked once per dialog; a failure leaves
// the record's own values.
import { useEffect, useState } from 'react';
import type { BuildManifest } from '../../api/records';
import { api } from '../../api/shared';
import { LauncherStore } from '../../games';
import { sizeText } from '../../games/rules/amounts';
import { buildChannel, splitInstallKey } from '../../games/rules/versionLines';
import { prefsStore } from '../../prefs/store';

export type BuildAnswer = { state: 'waiting' } | { state: 'failed' } | { state: 'answered'; build: BuildManifest };

/**
 * The size a dialog names: the build's own once it is answered, the catalogue's figure only when
 * the lookup failed, and none while it is asked, so a dialog never names one size and then another.
 */
export function knownBuildSize(answer: BuildAnswer, catalogueBytes: number): number | null {
  if (answer.state === 'answered' && answer.build.totalBytes > 0) return answer.build.totalBytes;
  return answer.state === 'waiting' ? null : catalogueBytes;
}

/** A size for the dialogs' lines: "..." while it is not known. */
export function knownSizeText(bytes: number | null): string {
  return bytes !== null && bytes > 0 ? sizeText(bytes) : '...';
}

/** The key's current build on the channel it installs from, asked now. */
export function askCurrentBuild(key: string): Promise<BuildManifest> {
  const channel = buildChannel(key, LauncherStore.getState().versions, prefsStore.getState().p);
  return api().currentBuild(splitInstallKey(key).gameId, channel);
}

export function useCurrentBuild(key: string): BuildAnswer {
  const [answer, setAnswer] = useState<BuildAnswer>({ state: 'waiting' });
  useEffect(() => {
    let current = true;
    setAnswer({ state: 'waiting' });
    askCurrentBuild(key).then(
        (build) => current && setAnswer({ state: 'answered', build }),
        () => current && setAnswer({ state: 'failed' }),
      );
    return () => {
      current = false;
    };
  }, [key]);
  return answer;
}
