import { it, expect } from 'vitest';
import { shallowRef } from 'vue';
import { useDrawing } from './store';
import { napiCanvas, testSeams, alphaAt } from './testing';

function setup(w = 400, h = 300) {
  const seams = testSeams({ width: w, height: h, dpr: 1 });
  const committed = napiCanvas(w, h);
  const live = napiCanvas(w, h);
  const store = useDrawing(shallowRef(committed), shallowRef(live), { seams });
  return { store, seams, committed, live };
}

it('live chunks', () => {
  const { store, seams } = setup();
  store.startDraw({ x: 0, y: 100, pointerType: 'mouse', timeStamp: 0 });
  for (let i = 1; i < 97; i++) store.draw({ x: i * 3, y: 100 + (i % 5), timeStamp: i * 8 });
  seams.time.flushFrames();
  const lp = store.internals.layers.livePen;
  console.log('after 97', lp.chunksBaked, lp.nextChunkStart, store.getActiveStrokePointCount());
  store.setLineWidth(9.2);
  seams.time.flushFrames();
  console.log('after width', lp.chunksBaked, lp.nextChunkStart, store.getActiveStrokeLineWidth());
  store.setShapeDashStyle('dashed');
  seams.time.flushFrames();
  store.setShapeDashStyle('solid');
  seams.time.flushFrames();
  console.log('after dash', lp.chunksBaked, lp.nextChunkStart, lp.ready);
  store.endDraw();
  console.log(store.internals.actions[0]);
});
