; The warp: the screen position in texture space, still times w, shifted by the warp vector.
vs.1.0
mul r0, v0.x, c0            ; r0 = M(c0..c3) x v0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
mad r0, v0.w, c3, r0
mov oPos, r0
mul r2.xy, c4.zwzw, r0.w    ; r0.xy = r0.xy c4.xy + c4.zw r0.w
mad r0.xy, r0, c4, r2
mul r1.xy, v2, c5           ; r1.xy = v2.xy c5.xy + v2.xy c5.zw
mad r1.xy, v2, c5.zwzw, r1
mad r0.xy, r1, r0.w, r0     ; r0.xy += r1.xy r0.w
mov oT0, r0
mov oD0, v1
