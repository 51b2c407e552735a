// The current build of a key, for its size and version: asked once per dialog; a failure leaves
// the record's own values.
import { useEffect, useState } from 'react';
import type { BuildManifest } from '../../api/records';
import { api } from '../../api/shared';
import { LauncherStore } from '../../games';
import { buildChannel, splitInstallKey } from '../../games/rules/versionLines';
import { prefsStore } from '../../prefs/store';

export type BuildAnswer = { state: 'waiting' } | { state: 'failed' } | { state: 'answered'; build: BuildManifest };

export function useCurrentBuild(key: string): BuildAnswer {
  const [answer, setAnswer] = useState<BuildAnswer>({ state: 'waiting' });
  useEffect(() => {
    let current = true;
    setAnswer({ state: 'waiting' });
    const channel = buildChannel(key, LauncherStore.getState().versions, prefsStore.getState().p);
    api()
      .currentBuild(splitInstallKey(key).gameId, channel)
      .then(
        (build) => current && setAnswer({ state: 'answered', build }),
        () => current && setAnswer({ state: 'failed' }),
      );
    return () => {
      current = false;
    };
  }, [key]);
  return answer;
}
